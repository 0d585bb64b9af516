// What the client reads from the service is bounded: nesting and size of
// answers, and what it writes into URLs is checked before any request.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <thread>

#include "api/client.hpp"
#include "signed_in_client.hpp"

namespace quorvel::api {
namespace {

// The innermost empty list counts as a level: nestedArrays(3) is "[[[]]]".
std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class BoundedAnswers : public SignedInClient {};

TEST_F(BoundedAnswers, DeeplyNestedAnswersAreErrorsNotCrashes) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string error;
  };
  // Opens 100,000 objects, each the value of "a" in the one before, puts 1 in the innermost and
  // closes them again. This takes the depth through objects, where the other cases use lists.
  const std::string deepObject = [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "{\"a\":";
    return text + "1" + std::string(100000, '}');
  }();
  const std::string tooDeep = "failed to parse response: JSON nested deeper than 64 levels";
  // The first case is one level past the limit of 64, to pin the exact edge; those of 100,000
  // levels would exhaust the stack of a reader that recursed without a limit. In "inside a record"
  // the list and the object around the name add two levels of their own.
  const Case cases[] = {
      {"a list 65 deep", 200, nestedArrays(65), tooDeep},
      {"a list 1,000 deep", 200, nestedArrays(1000), tooDeep},
      {"a list 100,000 deep", 200, nestedArrays(100000), tooDeep},
      {"an object 100,000 deep", 200, deepObject, tooDeep},
      {"inside a record", 200, "[{\"id\":1,\"name\":" + nestedArrays(100000) + "}]", tooDeep},
      // A failure body too deep to be read is shown as text, like any other
      // body that is not a JSON object.
      {"a failure body", 503, "{\"detail\":" + nestedArrays(1000) + "}", "API error: {\"detail\":" + nestedArrays(1000) + "}"},
  };
  for (const auto& c : cases) {
    service.reply("GET", "/brands/", c.status, c.body);
    auto brands = client.ListBrands();
    ASSERT_FALSE(brands) << c.name;
    EXPECT_EQ(brands.error().message, c.error) << c.name;
  }
  // 64 levels are still read (and refused by the record, in its own words).
  service.reply("GET", "/brands/", 200, nestedArrays(64));
  // The outermost list passes as the list of brands, but its one element is again a list where a
  // brand's object should be, hence this message.
  auto brands = client.ListBrands();
  ASSERT_FALSE(brands);
  EXPECT_EQ(brands.error().message, "failed to parse response: expected an object, got a list");
}

TEST_F(BoundedAnswers, ARefreshAnswerNestedTooDeepEndsTheSession) {
  int hookCalls = 0;
  client.SetOnLogout([&] { ++hookCalls; });
  // The 401 makes the client ask for a new access token, and the answer to that is the one nested
  // too deep. Without a readable token the session is over, so the caller sees the message for an
  // expired session rather than a parse error, and the logout hook runs exactly once.
  service.reply("GET", "/auth/me/", 401, std::string(R"({"detail":"expired"})"));
  service.reply("POST", "/auth/token/refresh/", 200, "{\"access\":" + nestedArrays(100000) + "}");
  auto me = client.GetMe();
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error().message, "session expired, please log in again");
  EXPECT_EQ(hookCalls, 1);
}

// A server that sends `total` bytes of answer, 1 MiB at a time, and counts
// what it managed to send before the client hung up.
class LargeAnswerServer {
 public:
  // With declareLength the answer carries its length, so a client can refuse it from the header;
  // without it the answer is chunked and the client has to count what it reads.
  LargeAnswerServer(std::size_t total, bool declareLength) {
    // A connection the client gave up on ends at once, not after the
    // library's default five seconds.
    server_.set_keep_alive_timeout(1);
    server_.set_write_timeout(1, 0);
    server_.Get(".*", [this, total, declareLength](const httplib::Request&, httplib::Response& res) {
      // The library calls this again and again, with offset as the number of bytes sent so far. It
      // writes whole chunks, so total has to be a multiple of 1 MiB, or the last write would run
      // past a declared length.
      auto provide = [this, total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        // Spaces are valid JSON whitespace but hold no value, so an answer that is read to its end
        // fails in the parser and not at the size limit.
        static const std::string chunk(std::size_t{1} << 20, ' ');
        // A failed write means the connection is gone; returning false ends the answer, and the
        // chunk is not counted.
        if (!sink.write(chunk.data(), chunk.size())) return false;
        sent_ += chunk.size();
        return true;
      };
      if (declareLength)
        res.set_content_provider(total, "application/json",
                                 [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
      else
        res.set_chunked_content_provider("application/json",
                                         [provide](size_t offset, httplib::DataSink& sink) { return provide(offset, sink); });
    });
    // Binding before the thread starts means port_ is set by the time baseURL is called. The wait
    // below then holds the constructor until the server is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LargeAnswerServer() {
    // Stopping makes listen_after_bind return, so the join can finish. A thread still joinable
    // when it is destroyed would terminate the program.
    server_.stop();
    thread_.join();
  }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }
  std::size_t sent() const { return sent_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because the server's threads add to it while the test reads it.
  std::atomic<std::size_t> sent_ = 0;
};

TEST(LargeAnswers, AreRefusedAndTheReadStopsEarly) {
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  for (const bool declared : {true, false}) {
    // A new server for each round starts the count of sent bytes at 0.
    LargeAnswerServer server(kGiB, declared);
    Client client(server.baseURL());
    auto page = client.ListAssets(1, std::nullopt, "");
    ASSERT_FALSE(page) << "declared length: " << declared;
    EXPECT_EQ(page.error().message, "failed to read response: answer larger than 32 MiB");
    // Socket buffers hold a few megabytes beyond what the client took.
    EXPECT_LT(server.sent(), std::size_t{128} << 20) << "declared length: " << declared;
  }
  // Just under the limit is read.
  LargeAnswerServer server((std::size_t{32} << 20) - (1 << 20), false);
  // The answer is 32 MiB less 1 MiB, that is 31 whole chunks. A parse error, rather than the size
  // error, shows that the client read it through.
  auto page = Client(server.baseURL()).ListAssets(1, std::nullopt, "");
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().message.starts_with("failed to parse response: ")) << page.error().message;
}

TEST_F(BoundedAnswers, QueryValuesAreCheckedBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::function<Error(Client&)> call;
    std::string error;
  };
  // The calls return different result types, so this reduces each to its Error. A call that
  // wrongly succeeds yields "no error", which matches none of the expected texts.
  auto errorOf = [](const auto& result) { return result ? Error{"no error"} : result.error(); };
  const Case cases[] = {
      {"month with a query", [&](Client& c) { return errorOf(c.GetCalendarPosts("2026-03&type=video")); },
       "invalid month \"2026-03&type=video\": expected YYYY-MM with a month from 01 to 12"},
      {"month 13", [&](Client& c) { return errorOf(c.GetCalendarPosts("2026-13")); },
       "invalid month \"2026-13\": expected YYYY-MM with a month from 01 to 12"},
      {"month 00", [&](Client& c) { return errorOf(c.GetHolidays("2026-00")); },
       "invalid month \"2026-00\": expected YYYY-MM with a month from 01 to 12"},
      {"one-digit month", [&](Client& c) { return errorOf(c.GetHolidays("2026-3")); },
       "invalid month \"2026-3\": expected YYYY-MM with a month from 01 to 12"},
      {"empty month", [&](Client& c) { return errorOf(c.GetCalendarPosts("")); },
       "invalid month \"\": expected YYYY-MM with a month from 01 to 12"},
      {"a full date", [&](Client& c) { return errorOf(c.GetCalendarPosts("2026-03-01")); },
       "invalid month \"2026-03-01\": expected YYYY-MM with a month from 01 to 12"},
      {"unknown type", [&](Client& c) { return errorOf(c.ListAssets(1, std::nullopt, "audio")); },
       "invalid asset type \"audio\": expected \"image\" or \"video\""},
      {"type with a query", [&](Client& c) { return errorOf(c.ListAssets(1, std::nullopt, "video&page=9")); },
       "invalid asset type \"video&page=9\": expected \"image\" or \"video\""},
      {"type in capitals", [&](Client& c) { return errorOf(c.ListAssets(1, std::nullopt, "VIDEO")); },
       "invalid asset type \"VIDEO\": expected \"image\" or \"video\""},
      {"page 0", [&](Client& c) { return errorOf(c.ListAssets(0, std::nullopt, "")); }, "invalid page 0: pages start at 1"},
      {"negative page", [&](Client& c) { return errorOf(c.ListAssets(-2, std::nullopt, "")); },
       "invalid page -2: pages start at 1"},
      {"negative folder filter", [&](Client& c) { return errorOf(c.ListAssets(1, -1, "")); },
       "invalid folder -1: expected 0 for no folder or a folder's id"},
      {"move to a negative folder", [&](Client& c) { return errorOf(c.MoveAssetsToFolder(-3, {1})); },
       "invalid folder -3: expected 0 for no folder or a folder's id"},
      {"post 0", [&](Client& c) { return errorOf(c.GetPostDetail(0)); }, "invalid post id 0: ids start at 1"},
      {"brand -1", [&](Client& c) { return errorOf(c.GetBrand(-1)); }, "invalid brand id -1: ids start at 1"},
      {"asset 0", [&](Client& c) { return errorOf(c.DeleteAsset(0)); }, "invalid asset id 0: ids start at 1"},
      {"archive asset -9", [&](Client& c) { return errorOf(c.ArchiveAsset(-9)); }, "invalid asset id -9: ids start at 1"},
      {"rename folder 0", [&](Client& c) { return errorOf(c.RenameFolder(0, "x")); }, "invalid folder id 0: ids start at 1"},
      {"delete folder 0", [&](Client& c) { return errorOf(c.DeleteFolder(0)); }, "invalid folder id 0: ids start at 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(client).message, c.error) << c.name;
  }
  // Checked once after the loop: a single request from any of the refused calls would show here.
  EXPECT_TRUE(service.requests().empty()) << service.requests().size() << " requests were made";

  // The edges of what is allowed do reach the service.
  service.reply("GET", "/scheduling/posts/", 200, std::string("{}"));
  service.reply("GET", "/scheduling/holidays/", 200, std::string("{}"));
  service.reply("GET", "/media/assets/", 200, std::string("{}"));
  // Folder 0 stands for no folder, so it is a valid target of a move, although renaming or
  // deleting folder 0 is refused above.
  service.reply("POST", "/media/folders/0/move-assets/", 200, std::string("{}"));
  EXPECT_TRUE(client.GetCalendarPosts("2026-01"));
  EXPECT_TRUE(client.GetHolidays("1999-12"));
  EXPECT_TRUE(client.ListAssets(1, 0, "image"));
  EXPECT_TRUE(client.ListAssets(1, std::nullopt, "video"));
  EXPECT_TRUE(client.MoveAssetsToFolder(0, {1}));
  // One request for each of the five calls: months 01 and 12, page 1 with folder 0, the two asset
  // types and the move to folder 0 all get through.
  EXPECT_EQ(service.requests().size(), 5u);
}

}  // namespace
}  // namespace quorvel::api
