// The local content service, end to end: a real service process, real HTTP
// over loopback, the demo data. One service is shared by the suite; tests that
// change data work in a brand of their own so they do not disturb each other.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "service_process.hpp"
#include "support/service_clock.hpp"

using Json = nlohmann::json;
using namespace quorvel::service_test;

namespace {

// Brands of the demo data: 1-3 belong to the demo user, 4 to the MFA user.
// Brand 1 is only read (its listing is checked page by page); uploads go to
// brand 2 and posts and folders to brand 3.
constexpr int64_t kReadBrand = 1, kUploadBrand = 2, kWorkBrand = 3, kOtherUsersBrand = 4;

// Two services, started together so that they seed at the same time: the
// suite's, with strict refresh rotation, and one with one-second lifetimes
// whose clock the tests move.
std::vector<std::string> withFlags(std::vector<std::string> flags, const std::vector<std::string>& more) {
  // The list comes in by value, so the caller's own flags stay untouched; the extra ones go at the
  // end, after the fixed ones.
  flags.insert(flags.end(), more.begin(), more.end());
  return flags;
}

// The order of the members matters. They are built from top to bottom, and shortLived's
// initializer calls shortLivedClock.flags(), so the clock has to stand above it. They are
// destroyed in reverse, so that service ends before its clock goes away. Building the struct
// starts both processes without waiting for either; the wait is in ready(), which the tests call
// later, and that is how the two can seed side by side.
struct Services {
  quorvel::testing::ServiceClock shortLivedClock;
  // A reuse window of zero makes a refresh token worthless as soon as it is rotated.
  // Tokens.RefreshRotatesAndLogoutRevokes counts on this when it expects a 401 for the second use.
  ServiceProcess main{{"--refresh-reuse-window", "0"}};
  // The access token, the reuse window and the upload address each last one second here, so moving
  // the clock by two seconds ends all three at once.
  ServiceProcess shortLived{withFlags({"--access-ttl", "1", "--refresh-reuse-window", "1", "--upload-url-ttl", "1"},
                                      shortLivedClock.flags())};
};

// The first call starts both processes, and later calls return the same pair. If a constructor
// throws, the static stays unset and the next call tries again. The unique_ptr is destroyed when
// the program exits, which runs the destructors of both services.
Services& services() {
  static const auto both = std::make_unique<Services>();
  return *both;
}

// Going through ready() each time matters because the port and the addresses are not valid until
// the address line has come. The port also changes on a restart, so ask service() again rather
// than keep a port or an origin across one.
ServiceProcess& service() { return services().main.ready(); }

// The result of one request, in a form the checks can read without first testing for a transport
// error. Status 0 means no HTTP answer came at all. The raw text is kept beside the parsed body so
// that a failing check can print what the service really sent.
struct Answer {
  int status = 0;
  Json body;
  std::string raw;
  httplib::Headers headers;
};

// A client for the JSON API of one service. The tokens and the brand are public and are read anew
// for each request, so a test can swap a token or change the brand between two calls on the same
// object. An object starts without tokens, which is what the tests of refused requests use.
class Api {
 public:
  // The port is taken once, here. An Api made before a restart keeps calling the old port, so a
  // new one has to be made afterwards.
  explicit Api(const ServiceProcess& svc, int64_t brandId = 0) : http_("127.0.0.1", svc.port()) {
    brand = brandId;
    // The two arguments are seconds and microseconds, so an answer may take up to 30 seconds
    // before the call counts as a transport error.
    http_.set_read_timeout(30, 0);
  }

  std::string access, refresh;
  int64_t brand = 0;

  Answer get(const std::string& path) { return answer(http_.Get(url(path), headers())); }
  // A call without a body still sends an empty JSON object, as the logout request does, so each
  // POST made through here carries valid JSON.
  Answer post(const std::string& path, const Json& body = Json::object()) {
    return answer(http_.Post(url(path), headers(), body.dump(), "application/json"));
  }
  Answer patch(const std::string& path, const Json& body) {
    return answer(http_.Patch(url(path), headers(), body.dump(), "application/json"));
  }
  Answer del(const std::string& path) { return answer(http_.Delete(url(path), headers())); }

  // Signs in with the demo password; for an account with a second factor,
  // answers the challenge with the current code.
  void signIn(const std::string& email) {
    // The ASSERT checks leave signIn alone, not the test that called it. After a failure the
    // tokens are still empty, so a caller that needs them must check them or wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    const Answer login = post("/auth/login/", {{"email", email}, {"password", demoSecrets().password}});
    ASSERT_EQ(login.status, 200) << login.raw;
    // An answer that asks for a second factor may carry no tokens, so a missing field gives an
    // empty object here instead of an exception.
    Json tokens = login.body.value("tokens", Json::object());
    if (login.body.value("mfa_required", false)) {
      // A code is taken once: when this step's code was used already, the
      // next step's (also accepted, for clock drift) serves.
      Answer verify = post("/auth/mfa/verify/", {{"mfa_token", login.body["mfa_token"]}, {"code", currentCode()}});
      // A TOTP step lasts 30 seconds, so adding 30 always lands in the next one: at 12:00:10 the
      // first try uses the step from 12:00:00, and the second, for 12:00:40, the step from
      // 12:00:30. The same challenge is used for both tries, because one wrong code does not end
      // it.
      if (verify.status == 400)
        verify = post("/auth/mfa/verify/", {{"mfa_token", login.body["mfa_token"]},
                                            {"code", totpCode(demoSecrets().totpSecret, std::time(nullptr) + 30)}});
      ASSERT_EQ(verify.status, 200) << verify.raw;
      tokens = verify.body["tokens"];
    }
    // If a token is missing, the conversion to a string throws and gtest reports the test as
    // failed, so no test runs on with an empty token by this path.
    access = tokens["access"];
    refresh = tokens["refresh"];
  }

  // The code is worked out from this machine's own clock. That fits the main service, whose clock
  // the tests do not move.
  static std::string currentCode() { return totpCode(demoSecrets().totpSecret, std::time(nullptr)); }

 private:
  // Callers give paths relative to the API root. Uploads, stored files and web pages lie outside
  // it, so the tests reach those with a plain httplib client of their own.
  static std::string url(const std::string& path) { return "/api/v1" + path; }

  // An empty access token sends no Authorization header, and a brand of 0 sends no X-Brand-Id. The
  // second case is a real request form: the service then falls back on the brand the user last
  // switched to.
  httplib::Headers headers() const {
    httplib::Headers h{{"Accept", "application/json"}};
    if (!access.empty()) h.emplace("Authorization", "Bearer " + access);
    if (brand > 0) h.emplace("X-Brand-Id", std::to_string(brand));
    return h;
  }

  // Turns the result of the library into an Answer without throwing. A transport error gives
  // status 0, a null body and the error text in raw. Parsing has exceptions switched off, so a
  // body that is not JSON, such as the empty one of a 204, gives a discarded value while status
  // and raw stay usable.
  static Answer answer(const httplib::Result& r) {
    if (!r) return {0, nullptr, "transport error " + httplib::to_string(r.error()), {}};
    Answer a{r->status, Json::parse(r->body, nullptr, false), r->body, r->headers};
    return a;
  }

  httplib::Client http_;
};

// A signed-in demo session (one sign-in for the suite; tokens reused).
Api demoApi(int64_t brand = 0) {
  // The tokens live as long as the test program and are shared by each caller, so a test that logs
  // out or rotates tokens must sign in by itself, as the Tokens tests do. If the sign-in fails,
  // access stays empty and the next call tries again.
  static std::string access, refresh;
  // The client is new on each call even though the tokens are not, so it picks up the current port
  // after a restart and starts with the brand asked for.
  Api api(service(), brand);
  if (access.empty()) {
    api.signIn(kDemoEmail);
    access = api.access;
    refresh = api.refresh;
  }
  api.access = access;
  api.refresh = refresh;
  return api;
}

// Gives a UTC time in whole seconds, such as 2026-03-01T09:30:00Z. Zero means now and a negative
// number lies in the past. The text is 20 characters long, and callers rely on that form: the
// first 19 are the time without its Z, and the first 7 are the month.
std::string inHours(int hours) {
  const auto t = std::chrono::system_clock::now() + std::chrono::hours(hours);
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&tt));
  return buf;
}

// Waits (up to a generous limit) until the post has left "pending"/"scheduled".
Json settledPost(Api& api, int64_t id) {
  // Polls 200 times with 50 ms between, so about ten seconds plus the time of the requests. When
  // the limit is reached the last answer is returned as it is, and the caller's own check of the
  // status then fails and shows it. An error answer without a status also ends the wait at once.
  Json post;
  for (int i = 0; i < 200; ++i) {
    post = api.get("/scheduling/posts/" + std::to_string(id) + "/").body;
    if (post["status"] != "pending" && post["status"] != "scheduled") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return post;
}

// ---------------------------------------------------------------------------------------------
// Sign-in and tokens

TEST(SignIn, PasswordGivesTokensAndTheUser) {
  Api api(service());
  api.signIn(kDemoEmail);
  ASSERT_FALSE(api.access.empty());
  const Answer me = api.get("/auth/me/");
  ASSERT_EQ(me.status, 200) << me.raw;
  EXPECT_EQ(me.body["email"], kDemoEmail);
  EXPECT_TRUE(me.body["id"].is_number_integer());
  // The JSON library tells 3 from 3.0, so this check needs the service to write credits with a
  // decimal point even when the amount is whole. The same holds for the other is_number_float
  // checks in the suite.
  EXPECT_TRUE(me.body["credits"].is_number_float());
  EXPECT_EQ(me.body["mfa_enabled"], false);

  // A wrong password is an ordinary failure (400), never the 401 that means
  // "your access token is no longer accepted".
  const Answer wrong = Api(service()).post("/auth/login/", {{"email", kDemoEmail}, {"password", "not it"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.body["detail"], "Invalid email or password.");
  const Answer missing = Api(service()).post("/auth/login/", {{"email", kDemoEmail}});
  EXPECT_EQ(missing.status, 400);
  EXPECT_TRUE(missing.body["detail"].is_string());
  // A new Api has no token, so this request goes out with no Authorization header at all.
  EXPECT_EQ(Api(service()).get("/auth/me/").status, 401);
}

// Three challenges are used in turn. The first takes a wrong code, then the right one, then the
// same code again. The second is fresh but gets the code already used, so its refusal has to come
// from the code and not from the challenge. The third is worn out with wrong codes.
TEST(SignIn, SecondFactorIsSingleUseTotp) {
  Api api(service());
  const Answer login = api.post("/auth/login/", {{"email", kMfaEmail}, {"password", demoSecrets().password}});
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(login.body["mfa_required"], true);
  // Before the second factor the tokens may be left out or sent with an empty access token; both
  // are accepted, a filled one is not.
  EXPECT_FALSE(login.body.contains("tokens") && !login.body["tokens"]["access"].get<std::string>().empty());
  const std::string challenge = login.body["mfa_token"];

  const Answer wrong = api.post("/auth/mfa/verify/", {{"mfa_token", challenge}, {"code", "000000"}});
  // (A one-in-a-million chance that 000000 is the right code is accepted.)
  if (wrong.status != 200) {
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.body["detail"], "Invalid verification code.");
  }
  // The code is kept in a variable because the later checks need exactly this text. Working it out
  // again could give the code of the next 30-second step, which has not been used yet and would be
  // accepted.
  const std::string code = Api::currentCode();
  const Answer right = api.post("/auth/mfa/verify/", {{"mfa_token", challenge}, {"code", code}});
  ASSERT_EQ(right.status, 200) << right.raw;
  api.access = right.body["tokens"]["access"];
  EXPECT_EQ(api.get("/auth/me/").body["email"], kMfaEmail);

  // The challenge is spent, and the code cannot be used a second time.
  EXPECT_EQ(api.post("/auth/mfa/verify/", {{"mfa_token", challenge}, {"code", code}}).status, 400);
  const Answer again = api.post("/auth/login/", {{"email", kMfaEmail}, {"password", demoSecrets().password}});
  EXPECT_EQ(api.post("/auth/mfa/verify/", {{"mfa_token", again.body["mfa_token"]}, {"code", code}}).status, 400);

  // Too many wrong codes end a challenge, even before a right one.
  const Answer third = api.post("/auth/login/", {{"email", kMfaEmail}, {"password", demoSecrets().password}});
  // This code has five digits where a real one has six, so it cannot be right by chance. Five
  // wrong tries use the challenge up, and the sixth is refused whatever its code.
  for (int i = 0; i < 5; ++i) api.post("/auth/mfa/verify/", {{"mfa_token", third.body["mfa_token"]}, {"code", "12345"}});
  const Answer locked = api.post("/auth/mfa/verify/", {{"mfa_token", third.body["mfa_token"]}, {"code", Api::currentCode()}});
  EXPECT_EQ(locked.status, 400);
  // The status alone would prove little, since a code already used is also answered with 400 and
  // the current one may have been used above. The text shows that the limit was the reason.
  EXPECT_EQ(locked.body["detail"], "Too many wrong codes. Please sign in again.");
}

// This test signs in for itself, because the logout would otherwise end the tokens that demoApi()
// shares with the other tests.
TEST(Tokens, RefreshRotatesAndLogoutRevokes) {
  Api api(service());
  api.signIn(kDemoEmail);
  const std::string firstRefresh = api.refresh;

  const Answer refreshed = api.post("/auth/token/refresh/", {{"refresh", firstRefresh}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
  EXPECT_NE(refreshed.body["access"], api.access);
  EXPECT_NE(refreshed.body["refresh"], firstRefresh);
  // The old token is tried before the new pair is used, so the checks below also show that this
  // refused attempt does not end the new pair.
  EXPECT_EQ(api.post("/auth/token/refresh/", {{"refresh", firstRefresh}}).status, 401)
      << "a rotated refresh token must stop working";

  api.access = refreshed.body["access"];
  api.refresh = refreshed.body["refresh"];
  EXPECT_EQ(api.get("/auth/me/").status, 200);
  // The logout body names no token, only the header does. The 401 for the refresh token further
  // down therefore shows that the service ends the whole pair, not just the access token it was
  // sent.
  EXPECT_EQ(api.post("/auth/logout/").status, 200);
  const Answer after = api.get("/auth/me/");
  EXPECT_EQ(after.status, 401);
  EXPECT_TRUE(after.body["detail"].is_string());
  EXPECT_EQ(api.post("/auth/token/refresh/", {{"refresh", api.refresh}}).status, 401);
  api.access = "qat_" + std::string(64, '0');
  EXPECT_EQ(api.get("/auth/me/").status, 401);
}

// A second service with one-second lifetimes; one move of its clock passes them all.
TEST(Tokens, ExpiryOfAccessTokensAndUploadAddresses) {
  // All that has to expire is made before the clock moves: the sign-in, the upload address and the
  // first rotation. This service is separate from the main one, so moving its clock does not touch
  // the tokens of other tests.
  ServiceProcess& shortLived = services().shortLived.ready();
  Api api(shortLived, kUploadBrand);
  api.signIn(kDemoEmail);
  const Answer presign = api.post("/media/upload/presigned/", {{"filename", "late.png"}, {"content_type", "image/png"}});
  ASSERT_EQ(presign.status, 200) << presign.raw;

  // Within the reuse window a rotated token still refreshes (two requests of
  // one client that met a 401 together); after it, it does not.
  const Answer first = api.post("/auth/token/refresh/", {{"refresh", api.refresh}});
  ASSERT_EQ(first.status, 200);
  // The first refresh has already rotated this token, so this is its second use. It passes here
  // because the window is one second; on the main service, where the window is zero, the same call
  // gives 401.
  EXPECT_EQ(api.post("/auth/token/refresh/", {{"refresh", api.refresh}}).status, 200);

  // Two seconds is more than each of the one-second limits, so the access token, the reuse window
  // and the upload address are all over after this line.
  services().shortLivedClock.advance(2);
  const Answer expired = api.get("/auth/me/");
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body["detail"], "Token is invalid or expired.");
  EXPECT_EQ(api.post("/auth/token/refresh/", {{"refresh", api.refresh}}).status, 401);
  // This refresh token came from the first rotation and has not been used since, so the reuse
  // window does not apply to it. Refresh tokens do not share the one-second life of access tokens,
  // so it still gives a new pair after the move.
  const Answer renewed = api.post("/auth/token/refresh/", {{"refresh", first.body["refresh"]}});
  ASSERT_EQ(renewed.status, 200);
  api.access = renewed.body["access"];
  EXPECT_EQ(api.get("/auth/me/").status, 200);

  httplib::Client storage("127.0.0.1", shortLived.port());
  const std::string url = presign.body["upload_url"];
  const auto put = storage.Put(url.substr(shortLived.origin().size()), "bytes", "image/png");
  // The result is false when no answer came, and reading the status through it would then follow a
  // null pointer. The ASSERT ends the test before that.
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 403);
  EXPECT_EQ(Json::parse(put->body)["detail"], "The upload address has expired.");
}

// ---------------------------------------------------------------------------------------------
// Brands

TEST(Brands, HeaderSelectsOnlyTheUsersBrands) {
  Api api = demoApi();
  const Answer brands = api.get("/brands/");
  ASSERT_EQ(brands.status, 200);
  // The demo user's own brands are 1 to 3; the fourth belongs to the other user and must not be
  // listed.
  ASSERT_EQ(brands.body.size(), 3u);
  for (const auto& b : brands.body) {
    EXPECT_TRUE(b["id"].is_number_integer());
    EXPECT_TRUE(b["color"].get<std::string>().starts_with("#"));
  }

  api.brand = kOtherUsersBrand;
  const Answer foreign = api.get("/dashboard/");
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body["detail"], "You do not have access to this brand.");
  EXPECT_EQ(api.get("/media/folders/").status, 403);
  EXPECT_EQ(api.get("/brands/4/").status, 403);
  EXPECT_EQ(api.post("/brands/switch/", {{"brand_id", kOtherUsersBrand}}).status, 403);

  api.brand = kUploadBrand;
  // The media count serves as a mark of which brand answered. That works only while brands 1 and 2
  // have different counts, which the EXPECT_NE below makes sure of; otherwise the check without a
  // header would prove nothing.
  const auto brand2Media = api.get("/dashboard/").body["media_count"];
  api.brand = kReadBrand;
  EXPECT_NE(api.get("/dashboard/").body["media_count"], brand2Media);

  // Without the header the brand last switched to is used.
  api.brand = 0;
  ASSERT_EQ(api.post("/brands/switch/", {{"brand_id", kUploadBrand}}).status, 200);
  EXPECT_EQ(api.get("/dashboard/").body["media_count"], brand2Media);
  // The chosen brand is kept by the service for the user, not by this client. Switching back
  // leaves brand 1 selected for the tests that call demoApi() without a brand.
  ASSERT_EQ(api.post("/brands/switch/", {{"brand_id", kReadBrand}}).status, 200);
}

TEST(Brands, MalformedInputIsA400) {
  Api api = demoApi();
  // Api can send only a numeric brand and well-formed JSON, so the malformed requests are built by
  // hand.
  httplib::Client raw("127.0.0.1", service().port());
  const auto bad = raw.Get("/api/v1/dashboard/", {{"Authorization", "Bearer " + api.access}, {"X-Brand-Id", "one"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  // Brand 2 is one the user may use, so the refusal is about the type: the id has to be a JSON
  // number, not text.
  EXPECT_EQ(api.post("/brands/switch/", {{"brand_id", "2"}}).status, 400);
  const auto notJson = raw.Post("/api/v1/brands/switch/", {{"Authorization", "Bearer " + api.access}}, "{", "application/json");
  ASSERT_TRUE(notJson);
  EXPECT_EQ(notJson->status, 400);
  EXPECT_TRUE(Json::parse(notJson->body)["detail"].is_string());
}

// ---------------------------------------------------------------------------------------------
// Media

TEST(Media, AssetsComeTwentyToAPageWithFilters) {
  Api api = demoApi(kReadBrand);
  const Answer first = api.get("/media/assets/?page=1");
  ASSERT_EQ(first.status, 200) << first.raw;
  // The checks below need between 21 and 40 assets: more than one page, but no third one. With 27,
  // the second page holds 7 and its next link is null. Adding demo assets beyond 40 would break
  // the null check.
  const int64_t count = first.body["count"];
  ASSERT_GT(count, 20);
  EXPECT_EQ(first.body["results"].size(), 20u);
  EXPECT_TRUE(first.body["previous"].is_null());
  EXPECT_EQ(first.body["next"], service().baseUrl() + "/media/assets/?page=2");
  const Answer second = api.get("/media/assets/?page=2");
  EXPECT_EQ(int64_t(second.body["results"].size()), count - 20);
  EXPECT_TRUE(second.body["next"].is_null());
  // A page beyond the end is a 404, while page=0 or page=x, tried further down, is a 400: the
  // first is well formed but does not exist, the others are not page numbers.
  EXPECT_EQ(api.get("/media/assets/?page=99").status, 404);

  const Json asset = first.body["results"][0];
  for (const char* key : {"id", "name", "url", "thumbnail_url", "type", "status", "source", "aspect_ratio",
                          "folder", "tags", "is_archived", "content_group", "created_at"})
    EXPECT_TRUE(asset.contains(key)) << key;

  // Folder 0 stands for assets that are in no folder. It is not the same as leaving the filter
  // out, which lists everything; the EXPECT_LT below shows that some assets are filed.
  const Json unfiled = api.get("/media/assets/?page=1&folder=0").body;
  for (const auto& a : unfiled["results"]) EXPECT_TRUE(a["folder"].is_null());
  const Json folders = api.get("/media/folders/").body;
  ASSERT_FALSE(folders.empty());
  const int64_t folder = folders[0]["id"];
  const Json inFolder = api.get("/media/assets/?page=1&folder=" + std::to_string(folder)).body;
  // The folder listing and the filtered asset listing must give the same count.
  EXPECT_EQ(inFolder["count"], folders[0]["asset_count"]);
  for (const auto& a : inFolder["results"]) EXPECT_EQ(a["folder"], folder);
  const Json images = api.get("/media/assets/?page=1&type=image").body;
  for (const auto& a : images["results"]) EXPECT_EQ(a["type"], "image");
  EXPECT_LT(unfiled["count"].get<int64_t>(), count);

  for (const char* query : {"page=0", "page=x", "page=1&folder=-1", "page=1&type=gif", "page=1&archived=maybe"})
    EXPECT_EQ(api.get(std::string("/media/assets/?") + query).status, 400) << query;
  // An unknown folder is a well-formed request for something that is not there, so it gets 404,
  // unlike the negative folder in the list above.
  EXPECT_EQ(api.get("/media/assets/?page=1&folder=999999").status, 404);
}

TEST(Media, LibraryShowsCarouselsAsOneItem) {
  Api api = demoApi(kReadBrand);
  // The largest page size allowed is 100, since 101 is refused at the end of this test. It is used
  // to get the whole library in one answer, and the check of all.size() against count shows that
  // it fits.
  const Answer library = api.get("/media/library/?page_size=100");
  ASSERT_EQ(library.status, 200) << library.raw;
  bool carousel = false;
  for (const auto& item : library.body["results"]) {
    if (item["type"] != "carousel") continue;
    carousel = true;
    EXPECT_EQ(item["asset_count"], 3);
    EXPECT_TRUE(item["content_group"].is_number_integer());
  }
  EXPECT_TRUE(carousel);

  // More than a page of the composer's picker (12 items), of each kind.
  const Json all = library.body["results"];
  const auto count = library.body["count"].get<size_t>();
  ASSERT_GT(count, 12u);
  EXPECT_EQ(all.size(), count);
  std::set<std::string> kinds;
  for (const auto& item : all) kinds.insert(item["type"].get<std::string>());
  EXPECT_TRUE(kinds.contains("image") && kinds.contains("carousel")) << library.raw;
  const Json second = api.get("/media/library/?page_size=12&page=2").body;
  // The second page holds what is left after the first 12, at most 12 again: 8 of 20 items, or 12
  // of 30.
  ASSERT_EQ(second["results"].size(), std::min<size_t>(12, count - 12));
  // Index 12 is the thirteenth item, the first after a page of 12. This holds only if the order is
  // the same whatever the page size; otherwise a user who pages through would miss items or see
  // them twice.
  EXPECT_EQ(second["results"][0]["id"], all[12]["id"]);
  EXPECT_EQ(second["previous"].is_string(), true);
  EXPECT_EQ(api.get("/media/library/?page_size=12&type=carousel").body["count"], 1);
  EXPECT_EQ(api.get("/media/library/?page_size=5").body["results"].size(), 5u);
  EXPECT_EQ(api.get("/media/library/?page_size=0").status, 400);
  EXPECT_EQ(api.get("/media/library/?page_size=101").status, 400);
}

TEST(Media, FoldersCountLiveAndKeepAssetsWhenDeleted) {
  // The steps build on each other: the folder made here is renamed, filled, deleted, and its
  // assets are looked up afterwards. The assets come from brand 3's demo data and are left
  // unfiled, so other tests still find them.
  Api api = demoApi(kWorkBrand);
  const Answer made = api.post("/media/folders/create/", {{"name", "  Launch week  "}});
  ASSERT_EQ(made.status, 201) << made.raw;
  EXPECT_EQ(made.body["name"], "Launch week");
  EXPECT_TRUE(made.body["color"].get<std::string>().starts_with("#"));
  EXPECT_EQ(made.body["asset_count"], 0);
  const int64_t folder = made.body["id"];
  const std::string path = "/media/folders/" + std::to_string(folder) + "/";
  // The first folder still bears the name Launch week at this point, so this is a duplicate that
  // differs only in case. The name of spaces below is refused because nothing is left after
  // trimming, and the colour red because it is not in the # form.
  EXPECT_EQ(api.post("/media/folders/create/", {{"name", "launch WEEK"}}).status, 400);
  EXPECT_EQ(api.post("/media/folders/create/", {{"name", "   "}}).status, 400);
  EXPECT_EQ(api.post("/media/folders/create/", {{"name", "x"}, {"color", "red"}}).status, 400);

  const Answer renamed = api.patch(path, {{"name", "Launch"}, {"color", "#112233"}});
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  EXPECT_EQ(renamed.body["name"], "Launch");
  EXPECT_EQ(renamed.body["color"], "#112233");

  const Json assets = api.get("/media/assets/?page=1").body["results"];
  ASSERT_GE(assets.size(), 2u);
  // A braced list of two numbers becomes a JSON array; the library makes an object only when each
  // element is itself a pair that starts with a string.
  const Json ids = {assets[0]["id"], assets[1]["id"]};
  const Answer moved = api.post(path + "move-assets/", {{"asset_ids", ids}});
  ASSERT_EQ(moved.status, 200) << moved.raw;
  EXPECT_EQ(moved.body["moved"], 2);
  EXPECT_EQ(api.get("/media/assets/?page=1&folder=" + std::to_string(folder)).body["count"], 2);
  Json listed;
  for (const auto& f : api.get("/media/folders/").body)
    if (f["id"] == folder) listed = f;
  EXPECT_EQ(listed["asset_count"], 2);

  EXPECT_EQ(api.post(path + "move-assets/", {{"asset_ids", {999999}}}).status, 400);
  EXPECT_EQ(api.post(path + "move-assets/", {{"asset_ids", "1"}}).status, 400);
  // An empty list is a valid request that moves nothing, unlike an unknown id or a value that is
  // not a list, which are both refused.
  EXPECT_EQ(api.post(path + "move-assets/", {{"asset_ids", Json::array()}}).body["moved"], 0);

  EXPECT_EQ(api.del(path).status, 204);
  EXPECT_EQ(api.patch(path, {{"name", "Gone"}}).status, 404);
  const Json after = api.get("/media/assets/?page=1").body["results"];
  for (const auto& a : after) {
    // The page also lists other assets that may still be in folders, so only the two moved ones
    // are checked for having lost theirs.
    if (a["id"] == ids[0] || a["id"] == ids[1]) {
      EXPECT_TRUE(a["folder"].is_null());
    }
  }
  // Moving to folder 0 takes assets out of their folder. These two are already unfiled, yet the
  // answer is 2, so the number counts the assets named and not those whose folder changed.
  EXPECT_EQ(api.post("/media/folders/0/move-assets/", {{"asset_ids", ids}}).body["moved"], 2);
}

// Follows one upload through its three steps: presign gives an address, PUT stores the bytes
// there, finalize turns them into an asset. Each step is also tried wrongly or too early before it
// is done properly, to show that a refused attempt does not spoil the upload.
TEST(Media, PresignPutFinalize) {
  Api api = demoApi(kUploadBrand);
  httplib::Client storage("127.0.0.1", service().port());
  const std::string origin = service().origin();
  // The start of a PNG (signature and header) is enough for the store.
  static constexpr char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x09\x08\x02\0\0\0";
  // The length is given because the bytes contain zeros: a string built from the pointer alone
  // would end at the first one, right after the signature. The 1 taken off is the zero that ends
  // the literal.
  const std::string png(kPng, sizeof kPng - 1);

  const Answer presign = api.post("/media/upload/presigned/",
                                  {{"filename", "banner.png"}, {"content_type", "image/png"}, {"asset_type", "image"}});
  ASSERT_EQ(presign.status, 200) << presign.raw;
  EXPECT_EQ(presign.body["content_type"], "image/png");
  const std::string uploadUrl = presign.body["upload_url"];
  const std::string publicUrl = presign.body["public_url"];
  const std::string target = uploadUrl.substr(origin.size());
  // The upload address is the public address with a query added. The query is what permits the
  // PUT, so the bare path is one of the refused attempts below.
  ASSERT_TRUE(uploadUrl.starts_with(publicUrl + "?"));

  const Json entry = {{"filename", "banner.png"}, {"storage_path", presign.body["storage_path"]},
                      {"public_url", publicUrl}};
  EXPECT_EQ(api.post("/media/upload/finalize/", {{"uploads", {entry}}}).status, 400) << "nothing uploaded yet";

  std::string forged = target;
  // The last four characters are replaced by others that are certain to differ: 0000 normally, but
  // 1111 when the address already ends in 0000. Without that choice the forged address could now
  // and then equal the real one.
  forged.replace(forged.size() - 4, 4, forged.ends_with("0000") ? "1111" : "0000");
  // Each attempt is wrong in one way: a changed end of the query, a content type other than the
  // one presigned, and no query at all. The correct PUT that follows uses the same target, so
  // these refusals do not use it up.
  const struct {
    std::string path, type;
  } refused[] = {{forged, "image/png"}, {target, "image/jpeg"}, {target.substr(0, target.find('?')), "image/png"}};
  for (const auto& r : refused) {
    const auto put = storage.Put(r.path, png, r.type);
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 403) << r.path << " " << r.type;
  }

  const auto put = storage.Put(target, png, "image/png");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);
  // This client sends no token, so it shows that a stored file can be read by its public address
  // alone, which is how a page or an image view loads it.
  const auto served = storage.Get(publicUrl.substr(origin.size()));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, png);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");

  const Answer finalized = api.post("/media/upload/finalize/", {{"uploads", {entry}}});
  ASSERT_EQ(finalized.status, 201) << finalized.raw;
  const Json asset = finalized.body["assets"][0];
  EXPECT_EQ(asset["type"], "image");
  EXPECT_EQ(asset["url"], publicUrl);
  EXPECT_EQ(asset["thumbnail_url"], publicUrl);
  EXPECT_EQ(asset["name"], "banner.png");
  EXPECT_TRUE(asset["folder"].is_null());
  // A client that repeats the call after a lost answer must not end up with two assets for one
  // file, so the id has to be the same.
  EXPECT_EQ(api.post("/media/upload/finalize/", {{"uploads", {entry}}}).body["assets"][0]["id"], asset["id"])
      << "finalizing twice gives the same asset";

  // Another brand cannot claim the upload.
  Api other = demoApi(kWorkBrand);
  EXPECT_EQ(other.post("/media/upload/finalize/", {{"uploads", {entry}}}).status, 400);
  EXPECT_EQ(api.post("/media/upload/presigned/", {{"filename", "notes.txt"}, {"content_type", "text/plain"}}).status, 400);
  // A type that content sniffing cannot name is taken from the extension.
  const Answer mov = api.post("/media/upload/presigned/",
                              {{"filename", "clip.MOV"}, {"content_type", "application/octet-stream"}});
  // The extension is in capitals here, so the lookup must ignore case. The asset type follows from
  // the type found this way, not from the general one that was sent.
  EXPECT_EQ(mov.body["content_type"], "video/quicktime");
  EXPECT_EQ(mov.body["asset_type"], "video");

  EXPECT_EQ(api.del("/media/assets/" + std::to_string(asset["id"].get<int64_t>()) + "/delete/").status, 204);
  // Deleting the asset removes the stored file too, so its public address stops working.
  EXPECT_EQ(storage.Get(publicUrl.substr(origin.size()))->status, 404);
}

// A video upload gets a thumbnail from ffmpeg; the demo clip serves as the file.
TEST(Media, VideoUploadGetsAThumbnail) {
  Api api = demoApi(kUploadBrand);
  const Json videos = api.get("/media/assets/?page=1&type=video").body["results"];
  if (videos.empty()) GTEST_SKIP() << "no demo clip: ffmpeg is not installed";
  httplib::Client storage("127.0.0.1", service().port());
  const std::string origin = service().origin();
  // The bytes of a demo clip are fetched and uploaded again, because a thumbnail can be made only
  // from a video that ffmpeg can read; a short header, as in the PNG test, would not do.
  const auto clip = storage.Get(videos[0]["url"].get<std::string>().substr(origin.size()));
  ASSERT_TRUE(clip);

  const Answer presign = api.post("/media/upload/presigned/", {{"filename", "reel.mp4"}, {"content_type", "video/mp4"}});
  ASSERT_EQ(presign.status, 200);
  EXPECT_EQ(presign.body["asset_type"], "video");
  const std::string uploadUrl = presign.body["upload_url"];
  ASSERT_EQ(storage.Put(uploadUrl.substr(origin.size()), clip->body, "video/mp4")->status, 200);
  const Answer finalized = api.post(
      "/media/upload/finalize/",
      {{"uploads", {{{"filename", "reel.mp4"}, {"storage_path", presign.body["storage_path"]},
                     {"public_url", presign.body["public_url"]}}}}});
  ASSERT_EQ(finalized.status, 201) << finalized.raw;
  const Json asset = finalized.body["assets"][0];
  EXPECT_EQ(asset["type"], "video");
  EXPECT_NE(asset["aspect_ratio"], "");
  const std::string thumbnail = asset["thumbnail_url"];
  // The thumbnail must be a file of its own. For an image it is the uploaded file itself, as
  // PresignPutFinalize checks, but a video address could not be shown as a picture.
  ASSERT_TRUE(thumbnail.ends_with(".jpg")) << thumbnail;
  const auto image = storage.Get(thumbnail.substr(origin.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/jpeg");
}

// ---------------------------------------------------------------------------------------------
// Scheduling

TEST(Scheduling, PostNowIsPublishedByThePublisher) {
  Api api = demoApi(kWorkBrand);
  // The dashboard is read before and after, and the checks use the difference, because other tests
  // also publish and schedule in this brand.
  const Json before = api.get("/dashboard/").body;
  const Answer made = api.post("/scheduling/schedule-content/",
                               {{"platforms",
                                 {{"instagram", {{"caption", "Fresh trail guide"}, {"hashtags", "#hiking, #trail"}}},
                                  {"tiktok", {{"caption", "Trail clip"}, {"hashtags", ""}}}}},
                                {"post_now", true}});
  ASSERT_EQ(made.status, 201) << made.raw;
  ASSERT_TRUE(made.body.is_object());
  EXPECT_TRUE(made.body["count"].is_number_integer());
  ASSERT_EQ(made.body["posts"].size(), 2u);
  const std::string batch = made.body["batch_id"];
  for (const auto& p : made.body["posts"]) EXPECT_EQ(p["batch_id"], batch);

  Json instagram, tiktok;
  // Sorts the two posts by platform instead of trusting the order of the answer: the conditional
  // picks which variable is assigned.
  for (const auto& p : made.body["posts"]) (p["platform"] == "instagram" ? instagram : tiktok) = p;
  EXPECT_EQ(instagram["hashtags"], Json({"#hiking", "#trail"}));
  // Both posts must have left the waiting state before the dashboard is read again. Otherwise the
  // published count might be too low and the scheduled count too high.
  instagram = settledPost(api, instagram["id"]);
  tiktok = settledPost(api, tiktok["id"]);

  EXPECT_EQ(instagram["status"], "published");
  EXPECT_TRUE(instagram["published_at"].is_string());
  EXPECT_TRUE(instagram["post_url"].get<std::string>().starts_with(service().origin() + "/published/"));
  EXPECT_TRUE(instagram["social_account"].is_number_integer());
  // The demo user has no TikTok account, so that post fails with a reason.
  EXPECT_EQ(tiktok["status"], "failed");
  EXPECT_FALSE(tiktok["error_message"].get<std::string>().empty());

  const Json after = api.get("/dashboard/").body;
  // Two posts were made but one failed, so the count goes up by one. The scheduled count is back
  // where it was, because neither post is waiting any longer.
  EXPECT_EQ(after["published_count"].get<int64_t>(), before["published_count"].get<int64_t>() + 1);
  EXPECT_EQ(after["scheduled_count"], before["scheduled_count"]);
  EXPECT_EQ(after["recent_posts"][0]["id"], instagram["id"]);
  httplib::Client web("127.0.0.1", service().port());
  EXPECT_EQ(web.Get(instagram["post_url"].get<std::string>().substr(service().origin().size()))->status, 200);
}

TEST(Scheduling, LaterPostsShowInTheirMonthAndCount) {
  Api api = demoApi(kWorkBrand);
  const Json before = api.get("/dashboard/").body;
  // Forty days is longer than any month, so these posts always fall in a later month than today's,
  // and the month listing is tested with something other than the current month.
  const std::string due = inHours(24 * 40);
  const Answer made = api.post(
      "/scheduling/schedule-content/",
      {{"platforms", {{"youtube", {{"caption", "Gear review"}, {"hashtags", "gear, review"}, {"title", "Gear"}}},
                      {"linkedin", {{"caption", "We are hiring"}, {"hashtags", ""}}}}},
       {"scheduled_at", due}});
  ASSERT_EQ(made.status, 201) << made.raw;
  const Json post = made.body["posts"][0];
  EXPECT_EQ(post["status"], "scheduled");
  EXPECT_EQ(post["scheduled_at"], due);
  EXPECT_TRUE(post["published_at"].is_null());
  EXPECT_TRUE(post["media_asset"].is_null());

  const Json month = api.get("/scheduling/posts/?month=" + due.substr(0, 7)).body;
  EXPECT_EQ(month["month"], due.substr(0, 7));
  int found = 0;
  // The comparison gives 0 or 1, so the sum is the number of posts of this batch. Other posts in
  // the same month do not matter.
  for (const auto& p : month["posts"]) found += p["batch_id"] == made.body["batch_id"];
  EXPECT_EQ(found, 2);
  EXPECT_EQ(api.get("/dashboard/").body["scheduled_count"].get<int64_t>(),
            before["scheduled_count"].get<int64_t>() + 2);
  const Json upcoming = api.get("/scheduling/upcoming/").body["posts"];
  for (const auto& p : upcoming) EXPECT_TRUE(p["status"] == "scheduled" || p["status"] == "pending");

  // Each body here breaks one rule and is otherwise acceptable, so the reason given with it is the
  // one a failed check points to. None of them may create posts; the service must answer each with
  // a 400 and a readable detail.
  const struct {
    Json body;
    const char* why;
  } refused[] = {
      {{{"platforms", {{"instagram", {{"caption", "x"}}}}}}, "no time and not now"},
      {{{"platforms", {{"instagram", {{"caption", "x"}}}}}, {"scheduled_at", "2001-01-01T00:00:00Z"}}, "in the past"},
      {{{"platforms", {{"instagram", {{"caption", "x"}}}}}, {"scheduled_at", "tomorrow"}}, "not RFC 3339"},
      {{{"platforms", {{"myspace", {{"caption", "x"}}}}}, {"post_now", true}}, "unknown platform"},
      {{{"platforms", Json::object()}, {"post_now", true}}, "no platform"},
      {{{"platforms", {{"instagram", {{"caption", "x"}}}}}, {"post_now", true}, {"media_asset_id", 999999}},
       "unknown media"},
  };
  for (const auto& r : refused) {
    const Answer a = api.post("/scheduling/schedule-content/", r.body);
    EXPECT_EQ(a.status, 400) << r.why;
    EXPECT_TRUE(a.body["detail"].is_string()) << r.why;
  }
  // The month needs two digits, so 2026-1 is refused even though its meaning is clear.
  EXPECT_EQ(api.get("/scheduling/posts/?month=2026-1").status, 400);
  EXPECT_EQ(api.get("/scheduling/posts/999999/").status, 404);
}

TEST(Scheduling, CancelBatchChangesOnlyWaitingPosts) {
  Api api = demoApi(kWorkBrand);
  const Answer made = api.post("/scheduling/schedule-content/",
                               {{"platforms", {{"instagram", {{"caption", "Early"}}},
                                               {"facebook", {{"caption", "Late"}}},
                                               {"linkedin", {{"caption", "Also late"}}}}},
                                {"scheduled_at", inHours(48)}});
  ASSERT_EQ(made.status, 201) << made.raw;
  const std::string batch = made.body["batch_id"];
  // The three posts of the batch go different ways before it is cancelled: early is published,
  // deleted is removed, and kept is edited but still waits. That leaves one post for the
  // cancellation to change.
  int64_t early = 0, deleted = 0, kept = 0;
  for (const auto& p : made.body["posts"]) {
    if (p["platform"] == "instagram") early = p["id"];
    if (p["platform"] == "facebook") deleted = p["id"];
    if (p["platform"] == "linkedin") kept = p["id"];
  }
  // Bring one post forward to now: the publisher publishes it.
  ASSERT_EQ(api.post("/scheduling/reschedule/", {{"post_id", early}, {"scheduled_at", inHours(0)}}).status, 200);
  ASSERT_EQ(settledPost(api, early)["status"], "published");
  // Tags are kept as the platforms show them, whichever way they were typed.
  const struct {
    const char* typed;
    Json kept;
  } tags[] = {
      {"a b", {"#a", "#b"}},
      {"#launch #coffee", {"#launch", "#coffee"}},
      {"summer, beach", {"#summer", "#beach"}},
      {"AI automation, business AI", {"#AIautomation", "#businessAI"}},
      {"#a #a ##b", {"#a", "#b"}},
      {"", Json::array()},
  };
  // Shows how typed text becomes tags. Without a comma, spaces separate them, so "a b" gives #a
  // and #b. With a comma, only commas do and inner spaces are dropped, so "AI automation" becomes
  // #AIautomation. Extra # signs and repeats go away, so "#a #a ##b" gives #a and #b. Each round
  // replaces the tags of the one before.
  for (const auto& t : tags) {
    ASSERT_EQ(api.post("/scheduling/update-caption/", {{"post_id", kept}, {"caption", "Edited"}, {"hashtags", t.typed}}).status,
              200);
    EXPECT_EQ(api.get("/scheduling/posts/" + std::to_string(kept) + "/").body["hashtags"], t.kept) << t.typed;
  }
  ASSERT_EQ(api.post("/scheduling/delete/", {{"post_id", deleted}}).status, 200);
  EXPECT_EQ(api.get("/scheduling/posts/" + std::to_string(deleted) + "/").status, 404);

  const Answer cancelled = api.post("/scheduling/cancel-batch/", {{"batch_id", batch}});
  ASSERT_EQ(cancelled.status, 200) << cancelled.raw;
  // Of the three posts one is published and one deleted, so a single one is left to cancel. A
  // count of 2 or 3 would mean that finished posts were changed or counted.
  EXPECT_EQ(cancelled.body["cancelled"], 1);
  EXPECT_EQ(api.get("/scheduling/posts/" + std::to_string(early) + "/").body["status"], "published");
  EXPECT_EQ(api.get("/scheduling/posts/" + std::to_string(kept) + "/").body["status"], "cancelled");

  // Published and cancelled posts stay as they are.
  EXPECT_EQ(api.post("/scheduling/delete/", {{"post_id", early}}).status, 400);
  EXPECT_EQ(api.post("/scheduling/reschedule/", {{"post_id", kept}, {"scheduled_at", inHours(5)}}).status, 400);
  EXPECT_EQ(api.post("/scheduling/update-caption/", {{"post_id", early}, {"caption", "x"}}).status, 400);
  // Cancelling again is accepted and changes nothing, while an unknown batch is a 404. The
  // published post keeps the batch known after the others are done.
  EXPECT_EQ(api.post("/scheduling/cancel-batch/", {{"batch_id", batch}}).body["cancelled"], 0);
  EXPECT_EQ(api.post("/scheduling/cancel-batch/", {{"batch_id", "no-such-batch"}}).status, 404);
  // A cancelled post can no longer be moved, but it can be deleted; the published one above
  // cannot.
  EXPECT_EQ(api.post("/scheduling/delete/", {{"post_id", kept}}).status, 200);
  // A post of another brand is not found from this one.
  api.brand = kUploadBrand;
  // The answer is 404 and not 403, so it does not tell the caller that a post with this id exists
  // elsewhere.
  EXPECT_EQ(api.post("/scheduling/delete/", {{"post_id", early}}).status, 404);
}

// A post of the brand's month listing with that status (the demo data has
// every status last month).
int64_t postWithStatus(Api& api, const std::string& month, const std::string& status) {
  const Json posts = api.get("/scheduling/posts/?month=" + month).body["posts"];
  for (const auto& p : posts)
    if (p["status"] == status) return p["id"];
  // ADD_FAILURE marks the test as failed but lets it go on, which a function with a return value
  // needs, since the fatal checks work only in void functions. The 0 returned then simply leads to
  // a second failed check in the caller.
  ADD_FAILURE() << "no " << status << " post in " << month;
  return 0;
}

// Works on any time that starts with the year and month, so 2026-03-01T09:30:00Z gives 2026-03,
// the form the month listing asks for.
std::string monthOf(const std::string& time) { return time.substr(0, 7); }

// This month moved by `offset` months, as YYYY-MM (UTC).
std::string monthKey(int offset) {
  const std::time_t t = std::time(nullptr);
  const std::tm now = *std::gmtime(&t);
  // Counting months from year 0 lets the offset cross a year without special cases. January 2026
  // with offset -1 gives 2026 * 12 + 0 - 1 = 24311; dividing by 12 gives 2025 with 11 left over,
  // and adding 1 makes 2025-12.
  const int months = (now.tm_year + 1900) * 12 + now.tm_mon + offset;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", months / 12, months % 12 + 1);
  return buf;
}

std::string lastMonth() { return monthKey(-1); }

// The demo brand carries the calendar: every status, single posts and big
// batches, a crowded day, pictures, clips with posters, errors and links.
TEST(DemoData, CalendarShowsEveryKindOfPostAroundToday) {
  Api api = demoApi(kReadBrand);
  std::set<std::string> statuses, platforms;
  std::map<std::string, int> batchSizes;
  std::map<std::string, std::set<std::string>> groupsByDay;
  int singles = 0, pictures = 0, clips = 0, errors = 0, links = 0;
  // The demo data lies around today, so the three months are worked out at run time. The counters
  // run over all of them, and the totals are checked after the loop.
  for (int offset : {-1, 0, 1}) {
    const Json posts = api.get("/scheduling/posts/?month=" + monthKey(offset)).body["posts"];
    ASSERT_FALSE(posts.empty()) << monthKey(offset);
    for (const auto& p : posts) {
      statuses.insert(p["status"].get<std::string>());
      platforms.insert(p["platform"].get<std::string>());
      const std::string batch = p["batch_id"], url = p["media_url"];
      // A post made alone has an empty batch_id. It is counted as a single; the others are added
      // up by batch.
      batch.empty() ? ++singles : ++batchSizes[batch];
      // The first ten characters of the time are the day. The set holds one entry for a batch
      // however many posts it has, and one for each single post by its id, so its size is the
      // number of separate entries that day.
      groupsByDay[p["scheduled_at"].get<std::string>().substr(0, 10)].insert(batch.empty() ? p["id"].dump() : batch);
      clips += url.ends_with(".mp4") && !p["media_thumbnail"].get<std::string>().empty();
      pictures += url.ends_with(".png");
      errors += p["status"] == "failed" && !p["error_message"].get<std::string>().empty();
      links += p["status"] == "published" && p["post_url"].get<std::string>().starts_with(service().origin());
    }
  }
  EXPECT_EQ(statuses, (std::set<std::string>{"scheduled", "pending", "published", "failed", "cancelled"}));
  EXPECT_EQ(platforms.size(), 6u);
  EXPECT_GT(singles, 0);
  int biggest = 0, busiest = 0;
  // The size of the largest batch and the number of entries on the fullest day are found here. The
  // limits below ask for a batch of at least five posts and a day with at least four entries.
  for (const auto& [batch, size] : batchSizes) biggest = std::max(biggest, size);
  for (const auto& [day, groups] : groupsByDay) busiest = std::max(busiest, int(groups.size()));
  EXPECT_GT(biggest, 4);
  EXPECT_GT(busiest, 3);
  EXPECT_GT(pictures, 0);
  EXPECT_GT(errors, 0);
  EXPECT_GT(links, 0);
  // Demo clips exist only where ffmpeg is installed, so clips are asked for only when the library
  // holds a video.
  if (api.get("/media/assets/?page=1&type=video").body["count"] > 0) EXPECT_GT(clips, 0);

  // The media library: coloured folders and more than a page of assets, each
  // with a preview the service serves.
  const Json folders = api.get("/media/folders/").body;
  ASSERT_GE(folders.size(), 2u);
  for (const auto& f : folders) EXPECT_TRUE(f["color"].get<std::string>().starts_with("#")) << f;
  const Json assets = api.get("/media/assets/?page=1").body;
  EXPECT_GT(assets["count"].get<int>(), 20);
  for (const auto& a : assets["results"])
    EXPECT_TRUE(a["thumbnail_url"].get<std::string>().starts_with(service().origin() + "/storage/")) << a;
}

TEST(Scheduling, RescheduleOnlyWaitingPostsToALaterTime) {
  Api api = demoApi(kReadBrand);
  // The first waiting post is remembered in full, because its time is compared again at the end of
  // the test.
  const Json waitingPost = api.get("/scheduling/upcoming/?limit=1").body["posts"][0];
  const int64_t waiting = waitingPost["id"];
  const struct {
    int64_t post;
    std::string when;
    int status;
    const char* detail;  // a word the answer's detail holds
  } cases[] = {
      {postWithStatus(api, lastMonth(), "published"), inHours(24), 400, "published"},
      {postWithStatus(api, lastMonth(), "failed"), inHours(24), 400, "failed"},
      {postWithStatus(api, lastMonth(), "cancelled"), inHours(24), 400, "cancelled"},
      {waiting, inHours(-1), 400, "past"},
      {waiting, "2001-01-01T09:00:00Z", 400, "past"},
      {waiting, "next tuesday", 400, "RFC 3339"},
      {999999, inHours(24), 404, "not found"},
  };
  // Each case must be refused, so this test leaves brand 1 as it was, which the tests that read it
  // depend on. The word looked for in the detail tells apart refusals that share the status 400.
  for (const auto& c : cases) {
    const Answer a = api.post("/scheduling/reschedule/", {{"post_id", c.post}, {"scheduled_at", c.when}});
    EXPECT_EQ(a.status, c.status) << c.post << " to " << c.when;
    EXPECT_NE(a.body.value("detail", "").find(c.detail), std::string::npos) << a.raw;
  }
  // Three of the cases aimed at this waiting post. Its time must be the old one, so a refused
  // request did not change it halfway.
  EXPECT_EQ(api.get("/scheduling/posts/" + std::to_string(waiting) + "/").body["scheduled_at"],
            waitingPost["scheduled_at"]);
}

// One scheduling makes one post per platform: several share a batch, a single
// one has none; "post now" goes out at once.
TEST(Scheduling, ScheduleMakesABatchOnlyOfSeveralPosts) {
  Api api = demoApi(kWorkBrand);
  // The composer sends milliseconds; the post keeps the very time.
  const std::string later = inHours(24 * 3).substr(0, 19) + ".000Z";
  const struct {
    Json platforms;
    bool now;
    size_t posts;
    bool batch;
    const char* settled;  // status once the publisher had its turn
  } cases[] = {
      {{{"instagram", {{"caption", "Trail mix"}, {"hashtags", "#hiking #snacks"}}}}, false, 1, false, "scheduled"},
      {{{"instagram", {{"caption", "Trail mix"}, {"hashtags", ""}}}, {"facebook", {{"caption", "Trail mix"}, {"hashtags", ""}}}},
       false, 2, true, "scheduled"},
      {{{"linkedin", {{"caption", "We are hiring guides"}, {"hashtags", "jobs"}}}}, true, 1, false, "published"},
  };
  // The cases cover one post for later, two for later and one for now. A request carries either
  // post_now or scheduled_at, never both.
  for (const auto& c : cases) {
    Json body = {{"platforms", c.platforms}};
    if (c.now)
      body["post_now"] = true;
    else
      body["scheduled_at"] = later;
    const Answer made = api.post("/scheduling/schedule-content/", body);
    ASSERT_EQ(made.status, 201) << made.raw;
    ASSERT_EQ(made.body["posts"].size(), c.posts) << made.raw;
    // In the answer itself batch_id is a string only when several posts were made. In each post
    // the same fact is shown differently: a single post carries an empty string, as the next loop
    // checks.
    EXPECT_EQ(made.body["batch_id"].is_string(), c.batch) << made.raw;
    for (const auto& p : made.body["posts"]) {
      EXPECT_EQ(p["batch_id"], c.batch ? made.body["batch_id"] : Json("")) << made.raw;
      // The time was sent with .000 at the end and comes back in whole seconds, so
      // 2026-03-04T09:30:00.000Z is expected as 2026-03-04T09:30:00Z.
      if (!c.now) EXPECT_EQ(p["scheduled_at"], later.substr(0, 19) + "Z");
      // A post for now is read again until the publisher is done with it; a later one is checked
      // as the answer gave it, since waiting for it would only run into the time limit.
      EXPECT_EQ((c.now ? settledPost(api, p["id"]) : p)["status"], c.settled) << p;
      // The calendar of the post's month shows it.
      bool listed = false;
      // The month is taken from the post and not from today, because three days ahead may already
      // be the next month.
      const Json month = api.get("/scheduling/posts/?month=" + monthOf(p["scheduled_at"])).body["posts"];
      for (const auto& q : month) listed = listed || q["id"] == p["id"];
      EXPECT_TRUE(listed) << p;
    }
  }
}

// Uploads a small PNG to the brand through presign, PUT and finalize; gives the asset.
Json uploadPng(Api& api, const std::string& filename) {
  static constexpr char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20\0\0\0\x10\x08\x02\0\0\0";
  // The checks in this function are EXPECT and not ASSERT, since a fatal check can be used only in
  // a function that returns nothing. If a step fails, reading the fields it should have given can
  // throw, which ends the calling test.
  const Answer presign = api.post("/media/upload/presigned/", {{"filename", filename}, {"content_type", "image/png"}});
  EXPECT_EQ(presign.status, 200) << presign.raw;
  const std::string uploadUrl = presign.body["upload_url"];
  httplib::Client storage("127.0.0.1", service().port());
  EXPECT_EQ(storage.Put(uploadUrl.substr(service().origin().size()), std::string(kPng, sizeof kPng - 1), "image/png")->status,
            200);
  const Answer finalized = api.post("/media/upload/finalize/",
                                    {{"uploads", {{{"filename", filename}, {"storage_path", presign.body["storage_path"]},
                                                   {"public_url", presign.body["public_url"]}}}}});
  EXPECT_EQ(finalized.status, 201) << finalized.raw;
  return finalized.body["assets"][0];
}

// What a user changes survives a restart of the service.
TEST(Persistence, ChangesSurviveARestart) {
  // Makes one change of each kind before the restart: an upload, a moved post, a new caption, a
  // deleted post, a cancelled batch and a deleted folder. The youtube post is left alone on
  // purpose, as a check that the untouched part of a batch also comes back.
  Api api = demoApi(kWorkBrand);
  const int64_t uploaded = uploadPng(api, "summit.png")["id"];
  const Answer made = api.post("/scheduling/schedule-content/",
                               {{"platforms", {{"instagram", {{"caption", "Ridge walk"}}},
                                               {"facebook", {{"caption", "Ridge walk"}}},
                                               {"linkedin", {{"caption", "Ridge walk"}}},
                                               {"youtube", {{"caption", "Ridge walk"}, {"title", "Ridge"}}}}},
                                {"scheduled_at", inHours(24)}});
  ASSERT_EQ(made.status, 201) << made.raw;
  std::map<std::string, int64_t> ids;
  for (const auto& p : made.body["posts"]) ids[p["platform"]] = p["id"];
  // The time is sent with a fraction of .250 seconds. After the restart the whole second is
  // expected, so the fraction is cut off and not rounded or refused.
  const std::string moved = inHours(24 * 9).substr(0, 19) + ".250Z";
  ASSERT_EQ(api.post("/scheduling/reschedule/", {{"post_id", ids["instagram"]}, {"scheduled_at", moved}}).status, 200);
  ASSERT_EQ(api.post("/scheduling/update-caption/",
                     {{"post_id", ids["facebook"]}, {"caption", "Ridge walk at dawn"}, {"hashtags", "#dawn #ridge"}})
                .status,
            200);
  ASSERT_EQ(api.post("/scheduling/delete/", {{"post_id", ids["linkedin"]}}).status, 200);
  const Answer other = api.post("/scheduling/schedule-content/",
                                {{"platforms", {{"instagram", {{"caption", "Gear sale"}}}, {"facebook", {{"caption", "Gear sale"}}}}},
                                 {"scheduled_at", inHours(48)}});
  ASSERT_EQ(other.status, 201) << other.raw;
  ASSERT_EQ(api.post("/scheduling/cancel-batch/", {{"batch_id", other.body["batch_id"]}}).status, 200);

  const Answer folder = api.post("/media/folders/create/", {{"name", "Restart check"}});
  ASSERT_EQ(folder.status, 201) << folder.raw;
  const std::string folderPath = "/media/folders/" + folder.body["id"].dump() + "/";
  // This asset is put in the folder and the folder is then deleted, so after the restart the asset
  // must be listed without a folder and the folder must be gone.
  const int64_t asset = api.get("/media/assets/?page=1").body["results"][0]["id"];
  ASSERT_EQ(api.post(folderPath + "move-assets/", {{"asset_ids", {asset}}}).status, 200);
  ASSERT_EQ(api.del(folderPath).status, 204);

  // The restart gives the service a new port, so api must not be used after this line. The tokens
  // in demoApi() are used again without a new sign-in, so this test also needs sessions to outlast
  // a restart.
  service().restart();
  Api after = demoApi(kWorkBrand);
  auto post = [&](int64_t id) { return after.get("/scheduling/posts/" + std::to_string(id) + "/"); };
  EXPECT_EQ(post(ids["instagram"]).body["scheduled_at"], moved.substr(0, 19) + "Z");
  EXPECT_EQ(post(ids["instagram"]).body["status"], "scheduled");
  EXPECT_EQ(post(ids["facebook"]).body["caption"], "Ridge walk at dawn");
  EXPECT_EQ(post(ids["facebook"]).body["hashtags"], Json({"#dawn", "#ridge"}));
  EXPECT_EQ(post(ids["linkedin"]).status, 404);
  EXPECT_EQ(post(ids["youtube"]).body["status"], "scheduled");
  for (const auto& p : other.body["posts"]) EXPECT_EQ(post(p["id"]).body["status"], "cancelled");
  for (const auto& f : after.get("/media/folders/").body) EXPECT_NE(f["name"], "Restart check");
  bool unfiled = false;
  const Json unfiledAssets = after.get("/media/assets/?page=1&folder=0").body["results"];
  for (const auto& a : unfiledAssets) unfiled = unfiled || a["id"] == asset;
  EXPECT_TRUE(unfiled);
  // The upload is still listed, and its file is served at the new address.
  Json upload;
  for (const auto& a : unfiledAssets)
    if (a["id"] == uploaded) upload = a;
  // If the upload was not found, the variable is still null, and this stops the test before its
  // address is read.
  ASSERT_TRUE(upload.is_object());
  const std::string url = upload["url"];
  // The address has to carry the origin of the running service. One stored in full before the
  // restart would still name the old port and lead nowhere.
  ASSERT_TRUE(url.starts_with(service().origin() + "/storage/")) << url;
  httplib::Client storage("127.0.0.1", service().port());
  const auto served = storage.Get(url.substr(service().origin().size()));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
}

TEST(Scheduling, BankHolidaysOfEnglandAndWales) {
  Api api = demoApi();
  // The months are chosen for the hard cases. In 2026 Boxing Day is a Saturday and moves to Monday
  // the 28th. In 2022 Christmas Day is a Sunday, and as the 26th is already Boxing Day it moves on
  // to the 27th. Easter 2024 falls on 31 March, so its two holidays lie in different months.
  // February has none, and the answer must then be an empty list, not an error.
  const struct {
    const char* month;
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"2026-12", {{"2026-12-25", "Christmas Day"}, {"2026-12-28", "Boxing Day (substitute day)"}}},
      {"2022-12", {{"2022-12-26", "Boxing Day"}, {"2022-12-27", "Christmas Day (substitute day)"}}},
      {"2022-06", {{"2022-06-02", "Spring bank holiday"}, {"2022-06-03", "Platinum Jubilee of Elizabeth II"}}},
      {"2024-03", {{"2024-03-29", "Good Friday"}}},
      {"2024-04", {{"2024-04-01", "Easter Monday"}}},
      {"2023-01", {{"2023-01-02", "New Year's Day (substitute day)"}}},
      {"2031-08", {{"2031-08-25", "Summer bank holiday"}}},
      {"2031-02", {}},
  };
  for (const auto& c : cases) {
    const Answer a = api.get(std::string("/scheduling/holidays/?month=") + c.month);
    ASSERT_EQ(a.status, 200) << c.month;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& h : a.body["holidays"]) {
      got.emplace_back(h["date"], h["name"]);
      EXPECT_EQ(h["country_code"], "GB");
    }
    // The lists are compared as a whole, so a missing holiday, an extra one or a different order
    // each fails.
    EXPECT_EQ(got, c.expected) << c.month;
  }
  // The first three are not valid months in the form YYYY-MM. The last one has the right form, but
  // its year is outside the range the service answers for.
  for (const char* bad : {"2026-13", "26-01", "2026-1", "1200-01"})
    EXPECT_EQ(api.get(std::string("/scheduling/holidays/?month=") + bad).status, 400) << bad;
}

// ---------------------------------------------------------------------------------------------
// Account, credits and the text generator

TEST(Account, CreditsSubscriptionAccountsAndNotifications) {
  Api api = demoApi();
  const Json usage = api.get("/credits/usage/").body;
  EXPECT_TRUE(usage["credits"].is_number_float());
  EXPECT_TRUE(usage["total_spent"].is_number_float());
  ASSERT_FALSE(usage["usage_by_type"].empty());
  EXPECT_TRUE(usage["usage_by_type"][0]["feature_key"].is_string());

  const Json subscription = api.get("/subscription/status/").body;
  EXPECT_EQ(subscription["tier_slug"], "pro");
  EXPECT_EQ(subscription["is_active"], true);

  const Answer groups = api.get("/social/connected-accounts/");
  ASSERT_TRUE(groups.body.is_array());
  std::set<std::string> platforms;
  for (const auto& g : groups.body) {
    platforms.insert(g["platform"].get<std::string>());
    for (const auto& a : g["accounts"]) EXPECT_EQ(a["platform"], g["platform"]);
  }
  // The set must match exactly. The web page test at the end connects a twitter account, so it has
  // to run after this one, as it does in gtest's normal order. A tiktok account here would also
  // break PostNowIsPublishedByThePublisher, which needs that platform to fail.
  EXPECT_EQ(platforms, (std::set<std::string>{"instagram", "facebook", "youtube", "linkedin"}));

  const Answer notes = api.get("/notifications/");
  ASSERT_TRUE(notes.body.is_array());
  ASSERT_FALSE(notes.body.empty());
  const Json unread = api.get("/notifications/unread-count/").body;
  ASSERT_TRUE(unread.is_object());
  for (const auto& [key, value] : unread.items()) EXPECT_TRUE(value.is_number_integer()) << key;
}

TEST(Generator, WritesEachPlatformsFormAndChargesCredits) {
  Api api = demoApi();
  // The balance is read first because other tests spend credits from the same account; the checks
  // below use only what this request takes.
  const double balance = api.get("/credits/usage/").body["credits"];
  const Json request = {{"prompt", "Autumn blend launch at our roastery"},
                        {"tone", "casual"},
                        {"platforms", {"youtube", "instagram"}}};
  const Answer a = api.post("/ai/generate-post/", request);
  ASSERT_EQ(a.status, 200) << a.raw;
  EXPECT_EQ(a.body["success"], true);
  EXPECT_TRUE(a.body["credits_used"].is_number_float());
  // Each platform costs one credit, so two platforms cost 2.0, and the six of the next test cost
  // 6.0.
  EXPECT_DOUBLE_EQ(a.body["credits_used"].get<double>(), 2.0);
  EXPECT_DOUBLE_EQ(a.body["credits_remaining"].get<double>(), balance - 2.0);
  EXPECT_DOUBLE_EQ(api.get("/credits/usage/").body["credits"].get<double>(), balance - 2.0);

  const std::string youtube = a.body["content"]["youtube"];
  EXPECT_TRUE(youtube.starts_with("TITLE: ")) << youtube;
  EXPECT_NE(youtube.find("\nDESCRIPTION: "), std::string::npos) << youtube;
  EXPECT_NE(youtube.find("\nTAGS: "), std::string::npos) << youtube;
  const std::string instagram = a.body["content"]["instagram"];
  // Takes the text after the last line break. If there is none, rfind gives npos, adding 1 wraps
  // it to 0, and the whole text is taken.
  const std::string lastLine = instagram.substr(instagram.rfind('\n') + 1);
  EXPECT_TRUE(lastLine.starts_with("#")) << instagram;
  EXPECT_NE(lastLine.find("#roastery"), std::string::npos) << lastLine;
  EXPECT_EQ(api.post("/ai/generate-post/", request).body["content"], a.body["content"]) << "deterministic";

  // The prompt is far longer than the 280 characters a tweet may have, so the text has to be
  // shortened and not just built around the prompt.
  const Answer tweet = api.post("/ai/generate-post/", {{"prompt", std::string(1500, 'x')}, {"tone", ""}, {"platforms", {"twitter"}}});
  EXPECT_LE(tweet.body["content"]["twitter"].get<std::string>().size(), 280u);
  // Any short tone is taken; text that is no tone is not.
  const Answer friendly = api.post("/ai/generate-post/", {{"prompt", "x"}, {"tone", "friendly"}, {"platforms", {"twitter"}}});
  EXPECT_EQ(friendly.status, 200) << friendly.raw;
  EXPECT_EQ(api.post("/ai/generate-post/", {{"prompt", "x"}, {"tone", "<b>"}, {"platforms", {"twitter"}}}).status, 400);
  EXPECT_EQ(api.post("/ai/generate-post/", {{"prompt", "x"}, {"platforms", Json::array()}}).status, 400);

  // The MFA demo user has three credits: six platforms are too many.
  Api poor(service());
  // A failed check inside signIn leaves only that function, so without this wrapper the test would
  // go on with no token and fail with misleading errors.
  ASSERT_NO_FATAL_FAILURE(poor.signIn(kMfaEmail));
  const Answer refused = poor.post("/ai/generate-post/", {{"prompt", "x"}, {"tone", "casual"},
      {"platforms", {"instagram", "facebook", "tiktok", "youtube", "linkedin", "twitter"}}});
  EXPECT_EQ(refused.status, 402);
  EXPECT_TRUE(refused.body.value("detail", "").starts_with("Not enough credits")) << refused.raw;
  // The balance is still the full three credits: a request that cannot be paid for is refused as a
  // whole, not carried out for the first three platforms.
  EXPECT_DOUBLE_EQ(poor.get("/credits/usage/").body["credits"].get<double>(), 3.0);
}

// The texts come in the form the composer splits: YouTube as TITLE, DESCRIPTION
// and TAGS lines; the others as a caption, a blank line and a line of hashtags,
// within the platform's length.
TEST(Generator, EachPlatformGetsTheFormTheComposerReads) {
  Api api = demoApi();
  const Answer a = api.post("/ai/generate-post/",
                            {{"prompt", "Our winter espresso blend lands in every cafe this Friday"},
                             {"tone", "professional"},
                             {"platforms", {"instagram", "facebook", "tiktok", "linkedin", "twitter", "youtube"}}});
  ASSERT_EQ(a.status, 200) << a.raw;
  EXPECT_DOUBLE_EQ(a.body["credits_used"].get<double>(), 6.0);
  const struct {
    const char* platform;
    size_t limit;
  } captioned[] = {{"instagram", 2200}, {"facebook", 63206}, {"tiktok", 2200}, {"linkedin", 3000}, {"twitter", 280}};
  for (const auto& c : captioned) {
    const std::string text = a.body["content"][c.platform];
    EXPECT_LE(text.size(), c.limit) << c.platform;
    // The last blank line is the one that counts, so a caption may have blank lines of its own and
    // the tags still come out as the final part.
    const auto split = text.rfind("\n\n");
    ASSERT_NE(split, std::string::npos) << text;
    const std::string caption = text.substr(0, split), tags = text.substr(split + 2);
    EXPECT_FALSE(caption.empty() || caption.starts_with("#")) << text;
    EXPECT_EQ(tags.find('\n'), std::string::npos) << text;
    std::istringstream words(tags);
    // Splits the tag line at white space and checks each word: a # and then a letter or digit. The
    // cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    for (std::string tag; words >> tag;)
      EXPECT_TRUE(tag.size() > 1 && tag[0] == '#' && std::isalnum(static_cast<unsigned char>(tag[1]))) << tag;
  }
  std::istringstream youtube(a.body["content"]["youtube"].get<std::string>());
  std::vector<std::string> lines;
  for (std::string line; std::getline(youtube, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u) << a.raw;
  // The 7 is the length of "TITLE: " with its space, which leaves 100 characters for the title
  // itself.
  EXPECT_TRUE(lines.front().starts_with("TITLE: ") && lines.front().size() <= 7 + 100) << lines.front();
  EXPECT_TRUE(lines[1].starts_with("DESCRIPTION: ")) << lines[1];
  // The tags are looked for in the last line and not in the third, as a description may run over
  // several lines. The comma and space show that there are at least two tags.
  EXPECT_TRUE(lines.back().starts_with("TAGS: ") && lines.back().find(", ") != std::string::npos) << lines.back();
}

// ---------------------------------------------------------------------------------------------
// Web pages

TEST(WebPages, SocialAndSubscriptionPagesChangeTheDemoAccount) {
  httplib::Client web("127.0.0.1", service().port());
  const auto page = web.Get("/social/");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  const std::string marker = "name=\"form_token\" value=\"";
  // The form token is read from the page as a browser form would send it: the 64 characters that
  // follow the marker. If the markup of the field changes, the marker has to change with it.
  const auto at = page->body.find(marker);
  ASSERT_NE(at, std::string::npos);
  const std::string token = page->body.substr(at + marker.size(), 64);
  const std::string cookie = page->get_header_value("Set-Cookie");
  // Only the name=value part of Set-Cookie goes back to the server; what follows the first
  // semicolon is meant for the browser. Without a semicolon, npos keeps the whole text.
  const httplib::Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))}};

  // The cookie is the right one here and only the token is wrong, so the 403 shows that the cookie
  // alone is not enough to change the account.
  const auto forged = web.Post("/social/connect/", session, "form_token=0&platform=tiktok", "application/x-www-form-urlencoded");
  EXPECT_EQ(forged->status, 403);
  // The account name is the encoded form of <b>x. The page must show it as text, so the checks
  // below look for the escaped form and make sure that the raw one is not there.
  const auto connect = web.Post("/social/connect/", session, "form_token=" + token + "&platform=twitter&account_name=%3Cb%3Ex",
                                "application/x-www-form-urlencoded");
  ASSERT_TRUE(connect);
  // A 303 sends the browser on to a page it loads with GET, so that reloading does not send the
  // form again. The client does not follow redirects unless told to, so the test sees the 303
  // itself.
  EXPECT_EQ(connect->status, 303);
  const std::string after = web.Get("/social/")->body;
  EXPECT_NE(after.find("&lt;b&gt;x"), std::string::npos);
  EXPECT_EQ(after.find("<b>x"), std::string::npos);

  Api api = demoApi();
  bool twitter = false;
  // The change made through the web page is looked up through the API, which shows that both work
  // on the same account.
  for (const auto& g : api.get("/social/connected-accounts/").body) twitter = twitter || g["platform"] == "twitter";
  EXPECT_TRUE(twitter);

  ASSERT_EQ(web.Get("/subscription/")->status, 200);
  const auto change = web.Post("/subscription/", session, "form_token=" + token + "&tier=business",
                               "application/x-www-form-urlencoded");
  EXPECT_EQ(change->status, 303);
  EXPECT_EQ(api.get("/subscription/status/").body["tier_slug"], "business");
  // Puts the plan back to pro, which the Account test expects, so that a repeated or reordered run
  // does not find the business plan.
  web.Post("/subscription/", session, "form_token=" + token + "&tier=pro", "application/x-www-form-urlencoded");
}

}  // namespace
