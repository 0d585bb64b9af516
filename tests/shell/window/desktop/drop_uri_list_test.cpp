// The URI list of a drop from the file manager, sorted into the local files
// an upload can read and the names of everything else.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/window/desktop/drop_uri_list.hpp"
#include "support/as_ordinary_user.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

// The classification as an ordinary user sees it: root reads every file, so
// a root run classifies as nobody, in a child process.
Json classifyAsUser(const std::string& uriList) {
  // The lists come back as text: the callable dumps them to JSON where it runs, and parsing here
  // rebuilds a value the test can compare.
  return Json::parse(quorvel::testing::asOrdinaryUser([&] { return toJson(classifyDroppedURIs(uriList)).dump(); }));
}

// Builds a fresh folder for each test with one entry per kind of local item: readable files, an
// unreadable one, a folder and a link. gone.png is deliberately never created, so its URI names
// nothing.
class DroppedFilesTest : public ::testing::Test {
 protected:
  quorvel::testing::TempDir temp;
  // Set first in SetUp, because write() and uri() both build on it.
  std::string dir;

  void SetUp() override {
    // Open to the ordinary user the test may run as.
    dir = temp.file("drop");
    fs::create_directory(dir);
    // Both levels need the execute bit for others: without it on either one, another user could
    // not reach the files inside, whatever their own modes.
    for (const auto& d : {fs::path(temp.path()), fs::path(dir)}) {
      fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    }
    write("photo.png");
    write("summer trip #1 (café).mp4");
    write("locked.jpg");
    // Must follow write(), which makes the file readable; this replaces that mode with write-only
    // for the owner, so even the owner cannot read it.
    fs::permissions(dir + "/locked.jpg", fs::perms::owner_write);
    fs::create_directory(dir + "/Holiday Pictures");
    fs::create_symlink(dir + "/photo.png", dir + "/link.png");
  }
  void write(const std::string& name) {
    std::ofstream out(dir + "/" + name);
    out << "bytes";
    // Sets mode 0644 explicitly, so the result does not depend on the umask of the run.
    fs::permissions(dir + "/" + name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
  }
  std::string uri(const std::string& encodedName) const { return "file://" + dir + "/" + encodedName; }
};

TEST_F(DroppedFilesTest, SortsEachItemInDropOrder) {
  // Order is kept within each list, not between them: photo, folder, video, mailto gives paths
  // [photo, video] and skipped [folder, mailto]. Empty expectations are spelled Json::array()
  // because empty braces would make a null, which is not equal to an empty array.
  const struct {
    const char* name;
    std::string list;
    Json paths;
    Json skipped;
  } cases[] = {
      {"a regular file", uri("photo.png"), {dir + "/photo.png"}, Json::array()},
      {"a link to one, as the link's path", uri("link.png"), {dir + "/link.png"}, Json::array()},
      {"a folder", uri("Holiday%20Pictures"), Json::array(), {"Holiday Pictures"}},
      {"a folder with a trailing slash", uri("Holiday%20Pictures/"), Json::array(), {"Holiday Pictures"}},
      {"a file that cannot be read", uri("locked.jpg"), Json::array(), {"locked.jpg"}},
      {"a file that is gone", uri("gone.png"), Json::array(), {"gone.png"}},
      {"a web address", "https://example.com/media/sunset%20view.jpg", Json::array(), {"sunset view.jpg"}},
      {"a web address without a path", "https://example.com", Json::array(), {"example.com"}},
      {"another machine's file", "file://fileserver/share/photo.png", Json::array(), {"photo.png"}},
      {"localhost is this machine", "file://localhost" + dir + "/photo.png", {dir + "/photo.png"}, Json::array()},
      {"percent-encoded spaces and signs", uri("summer%20trip%20%231%20(caf%C3%A9).mp4"),
       {dir + "/summer trip #1 (café).mp4"}, Json::array()},
      {"a relative file URI", "file:photo.png", Json::array(), {"photo.png"}},
      {"CRLF lines, comments and blank lines, in order",
       "# dropped from Files\r\n" + uri("photo.png") + "\r\n\r\n" + uri("Holiday%20Pictures") + "\r\n" +
           uri("summer%20trip%20%231%20(caf%C3%A9).mp4") + "\r\n" + "mailto:someone@example.com\r\n",
       {dir + "/photo.png", dir + "/summer trip #1 (café).mp4"},
       {"Holiday Pictures", "someone@example.com"}},
      {"LF lines without a final break", uri("locked.jpg") + "\n" + uri("photo.png"), {dir + "/photo.png"},
       {"locked.jpg"}},
      {"nothing", "", Json::array(), Json::array()},
  };
  for (const auto& c : cases) {
    // All cases share one assertion, so the trace tells which of them failed.
    SCOPED_TRACE(c.name);
    // Compares the whole object, so a missing item, a changed order or an extra key fails the
    // case, and the remaining cases still run.
    EXPECT_EQ(classifyAsUser(c.list), Json({{"paths", c.paths}, {"skipped", c.skipped}}));
  }
}

}  // namespace
}  // namespace quorvel::shell
