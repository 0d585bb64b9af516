/*
 * Turns a page's message into a call, runs it and frames the reply. A transport gives the message
 * to parseCall, passes the resulting name and arguments to callText, and wraps the text it gets
 * back with wrapResult. The table behind callText is filled once by makeOperationTable, whose
 * handlers use the App and its service client by reference, so the App must outlive the table. A
 * malformed message, an unknown name or a rejected argument comes back as an error, while a
 * failure inside an operation usually travels as an envelope in an ordinary reply.
 */
#include "app/operations.hpp"

#include "app/app.hpp"
#include "common/json_input.hpp"
#include "system/home_directory.hpp"

namespace quorvel::app {

Result<std::string> OperationTable::callText(std::string_view name, const Json& args) const {
  // The map's transparent comparison lets the name be looked up without making a string of it.
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return fail("unknown operation: " + std::string(name));
  return it->second(args);
}

// Costs a second pass over the text, since the handler has already written it as JSON; callText
// avoids that.
Result<Json> OperationTable::call(std::string_view name, const Json& args) const {
  auto text = callText(name, args);
  if (!text) return std::unexpected(text.error());
  return parseJson(*text);
}

Result<Call> parseCall(std::string_view message) {
  auto parsed = parseJson(message);
  if (!parsed) {
    // The parser's own words quote the text it stopped at, which is the
    // page's business; a depth refusal says what to change.
    if (parsed.error().message == kJsonTooDeep) return wrap("malformed call", parsed.error());
    return fail("malformed call: expected a JSON object");
  }
  Json body = std::move(*parsed);
  if (!body.is_object()) return fail("malformed call: expected a JSON object");
  const auto op = body.find("op");
  if (op == body.end() || !op->is_string()) return fail("malformed call: \"op\" must be text");
  // The arguments start as an empty list, so {"op":"Logout"} and {"op":"Logout","args":null} give
  // the same call.
  Call call{op->get<std::string>(), Json::array()};
  const auto args = body.find("args");
  if (args != body.end() && !args->is_null()) {
    // Only the outer shape is checked here; the number and types of the arguments are checked by
    // the handler, which knows them.
    if (!args->is_array()) return fail("malformed call: \"args\" must be a list");
    call.args = std::move(*args);
  }
  return call;
}

// The text is pasted in as it stands, so it must already be valid JSON; this saves parsing and
// writing a large reply again.
std::string wrapResult(std::string_view resultText) {
  constexpr std::string_view head = R"({"result":)";
  std::string reply;
  // Room for the whole reply at once: for "null" that is 10 + 4 + 1 = 15 characters,
  // {"result":null}.
  reply.reserve(head.size() + resultText.size() + 1);
  reply += head;
  reply += resultText;
  reply += '}';
  return reply;
}

std::vector<std::string> OperationTable::names() const {
  std::vector<std::string> out;
  // The map is sorted, so the names come out in alphabetical order, not in the order they were
  // added.
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

OperationTable makeOperationTable(App& app) {
  using S = std::string;
  using I = std::int64_t;
  // This must stay a reference: the lambdas below capture it and run after this function has
  // returned, when a local copy would be gone.
  api::Client& client = app.client();
  // Adding a name twice replaces the first handler without an error, so each name must be used
  // once.
  OperationTable t;
  // Operations with logic of their own are the App's; the rest pass one
  // service call through, its error or value in the envelope, and are bound
  // here alone.
  // Session.
  t.add<S, S>("Login", [&](S email, S password) { return app.Login(email, password); });
  t.add<S, S>("VerifyMFA", [&](S token, S code) { return app.VerifyMFA(token, code); });
  // A handler that returns nothing replies with a plain null, not with an envelope.
  t.add<>("Logout", [&] { app.Logout(); });
  t.add<>("IsAuthenticated", [&] { return app.IsAuthenticated(); });
  t.add<>("GetCurrentUser", [&] { return app.GetCurrentUser(); });
  t.add<>("GetBrands", [&] { return app.GetBrands(); });
  // The types in the angle brackets drive the checks: a text sent here is refused with
  // "SwitchBrand: expected a whole number for argument 1".
  t.add<I>("SwitchBrand", [&](I id) { return app.SwitchBrand(id); });
  t.add<>("GetActiveBrandID", [&] { return app.GetActiveBrandID(); });
  // Google sign-in.
  t.add<>("LoginWithGoogle", [&] { return app.LoginWithGoogle(); });
  t.add<>("CancelOAuth", [&] { app.CancelOAuth(); });
  // Scheduling and dashboard.
  t.add<>("GetDashboard", [&] { return envelope(client.GetDashboard()); });
  t.add<S>("GetCalendarPosts", [&](S month) { return envelope(client.GetCalendarPosts(month)); });
  t.add<>("GetUpcomingPosts", [&] { return envelope(client.GetUpcomingPosts()); });
  t.add<I>("GetPostDetail", [&](I id) { return envelope(client.GetPostDetail(id)); });
  // The page's object is read into the request record and written again by
  // it, so the record's rules decide what reaches the service (a given
  // media_asset_id of 0 is sent, a missing one is not).
  t.add<Json>("ScheduleContent", [&](Json request) -> APIResult {
    auto parsed = fromJson<api::ScheduleContentRequest>(request);
    // A record that cannot be read is a failure envelope, so to the transport the call still
    // succeeded; the service is not contacted.
    if (!parsed) return failure(wrap("invalid schedule request", parsed.error()).error());
    // The lambda names its return type so that both returns agree; an envelope of a record is
    // converted to JSON data here.
    return envelope(client.ScheduleContent(*parsed));
  });
  t.add<I, S>("ReschedulePost", [&](I id, S at) { return envelope(client.ReschedulePost(id, at)); });
  t.add<I, S, S>("UpdateCaption",
                 [&](I id, S caption, S tags) { return envelope(client.UpdateCaption(id, caption, tags)); });
  t.add<I>("DeletePost", [&](I id) { return envelope(client.DeletePost(id)); });
  t.add<S>("CancelBatch", [&](S batch) { return envelope(client.CancelBatch(batch)); });
  t.add<S>("GetHolidays", [&](S month) { return envelope(client.GetHolidays(month)); });
  // Media and local files. A folder below 0 lists all assets; 0 and above
  // filter, 0 included.
  t.add<I, I, S>("GetMediaAssets", [&](I page, I folder, S type) {
    return envelope(client.ListAssets(page, folder >= 0 ? std::optional(folder) : std::nullopt, type));
  });
  t.add<>("GetContentLibrary", [&] { return envelope(client.GetContentLibrary()); });
  t.add<>("GetMediaFolders", [&] { return envelope(client.ListFolders()); });
  t.add<S>("CreateFolder", [&](S name) { return envelope(client.CreateFolder(name)); });
  t.add<I, S>("RenameFolder", [&](I id, S name) { return envelope(client.RenameFolder(id, name)); });
  t.add<I>("DeleteFolder", [&](I id) { return envelope(client.DeleteFolder(id)); });
  t.add<I, std::vector<I>>("MoveAssetsToFolder",
                           [&](I folder, std::vector<I> ids) { return envelope(client.MoveAssetsToFolder(folder, ids)); });
  t.add<I>("DeleteAsset", [&](I id) { return envelope(client.DeleteAsset(id)); });
  t.add<>("OpenFileDialog", [&] { return app.OpenFileDialog(); });
  t.add<S>("BrowseDirectory", [&](S path) { return app.BrowseDirectory(path); });
  t.add<S>("UploadLocalFile", [&](S path) { return app.UploadLocalFile(path); });
  t.add<>("GetHomeDirectory", [] { return envelope(system::HomeDirectory()); });
  // Account, credits, AI and notifications.
  t.add<>("GetConnectedAccounts", [&] { return envelope(client.GetConnectedAccounts()); });
  t.add<>("OpenConnectAccountsPage", [&] { app.OpenConnectAccountsPage(); });
  t.add<S, List<S>, S>("GeneratePost", [&](S prompt, List<S> platforms, S tone) {
    return envelope(client.GeneratePost(prompt, platforms, tone));
  });
  t.add<>("GetCreditUsage", [&] { return envelope(client.GetCreditUsage()); });
  t.add<>("GetSubscriptionStatus", [&] { return envelope(client.GetSubscriptionStatus()); });
  t.add<>("OpenUpgradePage", [&] { app.OpenUpgradePage(); });
  t.add<>("GetNotifications", [&] { return envelope(client.GetNotifications()); });
  t.add<>("GetUnreadNotificationCount", [&] { return envelope(client.GetUnreadNotificationCount()); });
  t.add<>("GetLastSeenNotification", [&] { return app.GetLastSeenNotification(); });
  t.add<I>("SetLastSeenNotification", [&](I id) { return app.SetLastSeenNotification(id); });
  // Composer drafts.
  t.add<I>("GetDraft", [&](I brand) { return app.GetDraft(brand); });
  // A Json argument must be an object, so a null draft is refused before SaveDraft runs.
  t.add<I, Json>("SaveDraft", [&](I brand, Json draft) { return app.SaveDraft(brand, draft); });
  t.add<I>("DeleteDraft", [&](I brand) { return app.DeleteDraft(brand); });
  // Video tools.
  t.add<>("IsFFmpegAvailable", [&] { return app.IsFFmpegAvailable(); });
  t.add<S>("ProbeVideo", [&](S path) { return app.ProbeVideo(path); });
  t.add<S, List<S>>("CheckVideoLimits", [&](S path, List<S> ids) { return app.CheckVideoLimits(path, ids); });
  // The page's list must have all five items in this order; four give "CompressVideo: expected 5
  // arguments, got 4".
  t.add<S, I, I, S, I>("CompressVideo", [&](S input, I width, I height, S bitrate, I crf) {
    return app.CompressVideo(input, width, height, bitrate, crf);
  });
  t.add<>("GetPlatformVideoLimits", [&] { return app.GetPlatformVideoLimits(); });
  // Relies on the transports giving each call its own thread, because CompressVideo keeps its
  // thread until ffmpeg ends.
  t.add<>("CancelCompression", [&] { app.CancelCompression(); });
  // The desktop.
  t.add<S, S, S>("ShowDesktopNotification",
                  [&](S title, S body, S target) { app.ShowDesktopNotification(title, body, target); });
  return t;
}

}  // namespace quorvel::app
