// The embedded page and the desktop transport of calls and events: built in
// every build, the transport's tests also under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/operations.hpp"
#include "shell/assets/assets.hpp"
#include "shell/assets/content_types.hpp"
#include "shell/window/desktop_bridge.hpp"

namespace quorvel::shell {
namespace {

// Checks the lookup of files embedded in the program and the DesktopBridge, which takes a JSON
// call and hands a JSON reply to a callback. The asset tests look paths up and compare pointers,
// types and bytes. The tests that run operations follow one order: fill an OperationTable, build
// the bridge over a FakeUiThread's post, open it, handle messages, wait for the calls and then run
// the pending tasks, which is when their replies reach the test. The table and the fake thread are
// declared before the bridge, so they outlive it.
TEST(Assets, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // Two rows pin down less obvious rules: "PHOTO.JPG" needs the extension matched without regard
  // to case, and "/assets.d/README" has its only dot in a directory name, which must not count as
  // an extension.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-1a2b.js", "text/javascript"},
      {"/assets/style-9z.css", "text/css"},
      {"/assets/inter-latin-400-normal.woff2", "font/woff2"},
      {"/assets/inter-latin-400-normal.woff", "font/woff"},
      {"/src/assets/images/logo.png", "image/png"},
      {"/images/PHOTO.JPG", "image/jpeg"},
      {"/images/logo.svg", "image/svg+xml"},
      {"/assets.d/README", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.path), c.type) << c.path;
}

TEST(Assets, TheEmbeddedPageIsFound) {
  const Asset* index = FindAsset("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->contentType, "text/html; charset=utf-8");
  EXPECT_NE(index->bytes.find("<title>Quorvel</title>"), std::string_view::npos);
  // The same pointer is expected, so "/" has to lead to the very entry of the index page and not
  // to a second one.
  EXPECT_EQ(FindAsset("/"), index);
  EXPECT_EQ(FindAsset("/missing.js"), nullptr);
  EXPECT_EQ(FindAsset(""), nullptr);
  // Paths are matched with their leading slash; a relative name finds nothing.
  EXPECT_EQ(FindAsset("index.html"), nullptr);
}

// Every file the page's document and style sheet refer to is there, with the
// type the web view needs to use it.
TEST(Assets, TheBuiltPageIsComplete) {
  const std::string_view html = FindAsset("/index.html")->bytes;
  // Collects the text between each occurrence of `attribute` and the next quote. The attribute is
  // passed with its opening quote, so for src="/a.js" the start is at + 5 and the result is /a.js.
  auto referenced = [&](std::string_view attribute, std::string_view from) {
    std::vector<std::string> paths;
    for (auto at = from.find(attribute); at != std::string_view::npos; at = from.find(attribute, at + 1)) {
      const auto start = at + attribute.size();
      paths.emplace_back(from.substr(start, from.find('"', start) - start));
    }
    return paths;
  };
  const auto scripts = referenced("src=\"", html);
  const auto sheets = referenced("href=\"", html);
  // Exactly one of each is required before element 0 is read. A second href in the page, for an
  // icon say, would make the count 2 and stop the test here.
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_EQ(sheets.size(), 1u);
  const Asset* script = FindAsset(scripts[0]);
  const Asset* sheet = FindAsset(sheets[0]);
  ASSERT_NE(script, nullptr) << scripts[0];
  ASSERT_NE(sheet, nullptr) << sheets[0];
  EXPECT_EQ(script->contentType, "text/javascript");
  EXPECT_EQ(sheet->contentType, "text/css");

  // Fonts come from the style sheet as url(/assets/...).
  int fonts = 0;
  for (auto at = sheet->bytes.find("url("); at != std::string_view::npos; at = sheet->bytes.find("url(", at + 1)) {
    // Skips the four characters of "url(" and takes what stands before the closing bracket, so
    // url(/assets/a.woff2) gives /assets/a.woff2. Quotes inside the brackets would become part of
    // the path and the lookup would fail.
    const auto start = at + 4;
    const std::string path(sheet->bytes.substr(start, sheet->bytes.find(')', start) - start));
    const Asset* font = FindAsset(path);
    ASSERT_NE(font, nullptr) << path;
    if (path.ends_with(".woff2")) {
      EXPECT_EQ(font->contentType, "font/woff2");
      ++fonts;
    }
  }
  // Without this the test would also pass on a style sheet that names no fonts, since the loop
  // body would never run.
  EXPECT_GT(fonts, 0);

  const Asset* logo = FindAsset("/src/assets/images/logo.png");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->contentType, "image/png");
  // The PNG signature contains both a CR LF pair and a lone LF, so a text conversion of line ends
  // while embedding would show up here.
  EXPECT_TRUE(logo->bytes.starts_with("\x89PNG\r\n\x1a\n"));
}

// ---- the transport ---------------------------------------------------------------

// A UI thread of our own: posted tasks run in order on it.
class FakeUiThread {
 public:
  // The returned function keeps a pointer to this object, which must therefore outlive the bridge
  // that holds it. The lock is there because calls post from threads of their own.
  DesktopBridge::Post post() {
    return [this](DesktopBridge::Task task) {
      std::lock_guard lock(mu_);
      tasks_.push_back(std::move(task));
    };
  }
  // Takes the queue under the lock but runs the tasks after releasing it, so a task may post again
  // without locking mu_ twice on one thread. What it posts waits for the next runPending.
  void runPending() {
    std::vector<DesktopBridge::Task> tasks;
    {
      std::lock_guard lock(mu_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mu_;
  std::vector<DesktopBridge::Task> tasks_;
};

Json parse(const std::string& reply) { return Json::parse(reply); }

TEST(DesktopBridge, RepliesCarryTheResultOrTheError) {
  app::OperationTable table;
  table.add<std::string>("Echo", [](std::string text) { return text; });
  table.add<>("Nothing", [] {});
  FakeUiThread ui;
  DesktopBridge bridge(table, ui.post());
  bridge.open();

  std::vector<std::string> replies;
  auto collect = [&](std::string json) { replies.push_back(std::move(json)); };
  bridge.handle(R"({"op":"Echo","args":["caf\u00e9"]})", collect);
  // "args" may be left out for an operation without arguments, and an operation that returns
  // nothing answers with a null result.
  bridge.handle(R"({"op":"Nothing"})", collect);
  bridge.handle(R"({"op":"Echo","args":[1]})", collect);
  bridge.handle(R"({"op":"Missing","args":[]})", collect);
  // The order matters: wait lets the calls finish and post their replies, and only then does
  // runPending deliver them. The other way round, some replies could still be missing.
  bridge.wait();
  ui.runPending();

  ASSERT_EQ(replies.size(), 4u);
  std::vector<Json> bodies;
  for (const auto& r : replies) bodies.push_back(parse(r));
  // Calls run on separate threads, so replies may come in any order; each expected body is
  // searched for instead of being compared by position.
  auto has = [&](const Json& expected) { return std::ranges::find(bodies, expected) != bodies.end(); };
  EXPECT_TRUE(has(Json{{"result", "café"}}));
  EXPECT_TRUE(has(Json{{"result", nullptr}}));
  EXPECT_TRUE(has(Json{{"error", "Echo: expected text for argument 1"}}));
  EXPECT_TRUE(has(Json{{"error", "unknown operation: Missing"}}));
}

TEST(DesktopBridge, MalformedMessagesAreAnsweredAtOnce) {
  app::OperationTable table;
  FakeUiThread ui;
  DesktopBridge bridge(table, ui.post());  // never opened: nothing may need to run
  // In turn: empty text, text that is not JSON, JSON that is not an object, no "op", an "op" that
  // is not text, and "args" that is not an array.
  for (const char* message : {"", "not json", "[]", R"({"args":[]})", R"({"op":1})", R"({"op":"X","args":{}})"}) {
    std::string reply;
    bridge.handle(message, [&](std::string json) { reply = std::move(json); });
    // There is no wait and no runPending before this check, so the reply must have arrived before
    // handle returned. It has to, as `reply` lives for just one round of the loop.
    ASSERT_FALSE(reply.empty()) << message;
    EXPECT_TRUE(parse(reply)["error"].get<std::string>().starts_with("malformed call")) << message;
  }
  EXPECT_EQ(bridge.running(), 0u);
}

TEST(DesktopBridge, TextThatIsNotUtf8DoesNotEndTheProgram) {
  app::OperationTable table;
  // The byte 0xff cannot occur in UTF-8, so this result cannot go into JSON as it stands.
  table.add<>("Name", [] { return std::string("photo-\xff.jpg"); });
  FakeUiThread ui;
  DesktopBridge bridge(table, ui.post());
  bridge.open();
  std::string reply;
  bridge.handle(R"({"op":"Name","args":[]})", [&](std::string json) { reply = std::move(json); });
  bridge.wait();
  ui.runPending();
  // The bytes ef bf bd are U+FFFD, the replacement character, which takes the place of the one bad
  // byte while the rest of the name is kept.
  EXPECT_EQ(parse(reply)["result"], "photo-\xef\xbf\xbd.jpg");
}

// Calls wait for startup, then run side by side: one that blocks does not
// hold up another.
TEST(DesktopBridge, CallsWaitForStartupThenRunOnThreadsOfTheirOwn) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> startedUp = false;
  std::atomic<bool> sawStartup = true;
  app::OperationTable table;
  table.add<>("Block", [&] {
    released.wait();
    return true;
  });
  table.add<>("Quick", [&] {
    // Starts as true and is only ever and-ed, so a single Quick call that runs before startup has
    // finished leaves it false for good.
    sawStartup = sawStartup && startedUp;
    return 1;
  });
  FakeUiThread ui;
  DesktopBridge bridge(table, ui.post());

  std::promise<void> finishStartup;
  std::vector<std::string> replies;
  std::mutex mu;
  std::promise<void> quickAnswered;
  auto collect = [&](std::string json) {
    std::lock_guard lock(mu);
    replies.push_back(json);
  };
  // Sent before startup has even begun, to show that such an early call is kept and answered
  // later.
  bridge.handle(R"({"op":"Quick","args":[]})", collect);
  bridge.startThenOpen([&, startup = finishStartup.get_future().share()] {
    startup.wait();
    startedUp = true;
  });
  bridge.handle(R"({"op":"Block","args":[]})", collect);
  bridge.handle(R"({"op":"Quick","args":[]})", collect);
  // The count is exact because startup still blocks on finishStartup, so none of the four can have
  // finished.
  EXPECT_EQ(bridge.running(), 4u);  // three calls and the startup
  finishStartup.set_value();

  // Both quick calls finish while Block still waits.
  while (bridge.running() > 1) std::this_thread::yield();
  // Only Block is still counted as running here. The check below relies on a call having posted
  // its reply by the time it stops being counted.
  ui.runPending();
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(replies, (std::vector<std::string>{R"({"result":1})", R"({"result":1})"}));
  }
  EXPECT_TRUE(sawStartup);
  // Must come before wait, which would otherwise never return, as Block is held by this promise.
  release.set_value();
  bridge.wait();
  ui.runPending();
  EXPECT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies.back(), R"({"result":true})");
}

TEST(DesktopBridge, EventsBecomeOneScriptCall) {
  // The guard before && makes the script do nothing when the page has not defined the function.
  // The arguments travel as one array in the second parameter.
  EXPECT_EQ(DesktopBridge::eventScript("auth:logout", Json::array()),
            "window.__quorvelEmit && window.__quorvelEmit(\"auth:logout\", []);");
  // Shows the escaping of a file name: the quote in a"</script>.png gains a backslash in the
  // script, while the angle brackets and the slash stay as they are.
  EXPECT_EQ(DesktopBridge::eventScript("upload:progress", Json::array({{{"file", "a\"</script>.png"}, {"progress", 30}}})),
            "window.__quorvelEmit && window.__quorvelEmit(\"upload:progress\", "
            "[{\"file\":\"a\\\"</script>.png\",\"progress\":30}]);");
}

}  // namespace
}  // namespace quorvel::shell
