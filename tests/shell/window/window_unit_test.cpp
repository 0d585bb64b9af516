// The parts of the window shell that need no display: where the page may
// live and the file dialog's patterns.
#include <gtest/gtest.h>

#include "shell/window/desktop/gtk_file_dialog.hpp"
#include "shell/window/webview/page_origin.hpp"

namespace quorvel::shell {
namespace {

// Checks which addresses count as the app's own page, which may go to the browser, and how file
// patterns ignore case. The address tests pass literal strings to isAppURL, appPathOf and isWebURL
// and compare the answers, with no state kept between calls.
TEST(PageOrigin, OnlyTheAppsOwnOriginIsHome) {
  struct Case {
    const char* uri;
    bool app;
  };
  // The scheme and host compare without case, but the host must match whole: a longer host, a user
  // part, a port or an empty host each make the address foreign.
  const Case cases[] = {
      {"app://localhost/", true},
      {"app://localhost/assets/index.js?v=1#top", true},
      {"APP://LOCALHOST/index.html", true},
      {"app://localhost", true},
      {"app://localhost.evil.test/", false},
      {"app://evil.test/app://localhost/", false},
      {"app://user@localhost/", false},
      {"app://localhost:8080/", false},
      {"app:///index.html", false},
      {"http://localhost/", false},
      {"https://app.quorvel.com/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,<p>hi</p>", false},
      {"", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAppURL(c.uri), c.app) << c.uri;
}

TEST(PageOrigin, AppPathsAreDecodedAndOthersHaveNone) {
  EXPECT_EQ(appPathOf("app://localhost/"), "/");
  EXPECT_EQ(appPathOf("app://localhost"), "/");
  EXPECT_EQ(appPathOf("app://localhost/assets/index-1a.js?x=1"), "/assets/index-1a.js");
  // %2E is decoded to a dot, and the query in the case above is cut off before the path is
  // returned.
  EXPECT_EQ(appPathOf("app://localhost/src/assets/images/logo%2Epng"), "/src/assets/images/logo.png");
  EXPECT_EQ(appPathOf("app://localhost.evil.test/index.html"), std::nullopt);
  EXPECT_EQ(appPathOf("https://localhost/index.html"), std::nullopt);
}

TEST(PageOrigin, OnlyWebAddressesGoToTheBrowser) {
  EXPECT_TRUE(isWebURL("https://app.quorvel.com/subscription/"));
  EXPECT_TRUE(isWebURL("http://127.0.0.1:8000/social/"));
  EXPECT_FALSE(isWebURL("file:///home/user/.bashrc"));
  EXPECT_FALSE(isWebURL("app://localhost/"));
  EXPECT_FALSE(isWebURL("javascript:alert(1)"));
  EXPECT_FALSE(isWebURL("smb://server/share"));
  // A web scheme alone is not enough; without a host the address is refused.
  EXPECT_FALSE(isWebURL("https://"));
}

TEST(FileDialog, PatternsMatchAnyCase) {
  EXPECT_EQ(caseInsensitivePattern("*.jpg"), "*.[jJ][pP][gG]");
  // Only letters become a bracket pair; the digit 4 and the leading "*." stay as they are.
  EXPECT_EQ(caseInsensitivePattern("*.m4v"), "*.[mM]4[vV]");
}

}  // namespace
}  // namespace quorvel::shell
