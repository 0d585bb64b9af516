// A call message from the page, decoded as the transports decode it: the
// message itself, then its arguments by the operation's parameter types. The
// table holds one operation of each parameter list the program's own table
// uses, under that operation's name; the handlers only look at what they got.
// The schedule request, the one argument that is read into a record, is read
// as the App reads it, and must be written back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.hpp"
#include "app/operations.hpp"
#include "common/record.hpp"

namespace {

using namespace quorvel;
using S = std::string;
using I = std::int64_t;

void readScheduleRequest(const Json& request) {
  auto parsed = fromJson<api::ScheduleContentRequest>(request);
  if (!parsed) return;
  const Json written = toJson(*parsed);
  auto again = fromJson<api::ScheduleContentRequest>(written);
  if (!again || toJson(*again) != written) std::abort();
}

app::OperationTable makeTable() {
  app::OperationTable t;
  t.add<>("Logout", [] {});
  t.add<>("IsAuthenticated", [] { return true; });
  t.add<S>("GetCalendarPosts", [](S month) { return month.size(); });
  t.add<S, S>("Login", [](S email, S password) { return email.size() + password.size(); });
  t.add<I>("GetPostDetail", [](I id) { return id; });
  t.add<Json>("ScheduleContent", [](Json request) { readScheduleRequest(request); });
  t.add<I, S>("ReschedulePost", [](I id, S at) { return id ^ static_cast<I>(at.size()); });
  t.add<I, S, S>("UpdateCaption", [](I id, S caption, S tags) { return id ^ static_cast<I>(caption.size() + tags.size()); });
  t.add<I, I, S>("GetMediaAssets", [](I page, I folder, S type) { return (page ^ folder) + static_cast<I>(type.size()); });
  t.add<I, std::vector<I>>("MoveAssetsToFolder", [](I folder, std::vector<I> ids) { return folder ^ static_cast<I>(ids.size()); });
  t.add<S, List<S>, S>("GeneratePost", [](S prompt, List<S> platforms, S tone) {
    return prompt.size() + tone.size() + (platforms ? platforms->size() : 0);
  });
  t.add<S, List<S>>("CheckVideoLimits", [](S path, List<S> ids) { return path.size() + (ids ? ids->size() : 0); });
  t.add<S, I, I, S, I>("CompressVideo", [](S input, I width, I height, S bitrate, I crf) {
    return static_cast<I>(input.size() + bitrate.size()) ^ width ^ height ^ crf;
  });
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const app::OperationTable table = makeTable();
  auto call = app::parseCall(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!call) return 0;
  auto result = table.call(call->op, call->args);
  if (result) (void)dumpLenient(*result);
  return 0;
}
