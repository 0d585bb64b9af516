// The token file on Windows: DPAPI seals it for the current user, plain JSON
// files of earlier runs are still read, and the folder is the user's alone.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "storage/secret_protection.hpp"
#include "storage/token_store.hpp"
#include "windows/windows_test_support.hpp"

namespace quorvel::storage {
namespace {

using testing::WindowsTempDir;

// Letters beyond ASCII in both tokens show that their UTF-8 bytes survive the trip to disk and
// back.
const StoredTokens kTokens{"access-Ω", "refresh-日本", 42};

void expectSame(const StoredTokens& got, const StoredTokens& want) {
  EXPECT_EQ(got.AccessToken, want.AccessToken);
  EXPECT_EQ(got.RefreshToken, want.RefreshToken);
  EXPECT_EQ(got.ActiveBrand, want.ActiveBrand);
}

TEST(Dpapi, SealsForTheCurrentUserAndRefusesOtherBytes) {
  auto protection = platformSecretProtection();
  auto sealed = protection->protect("{\"secret\":1}");
  ASSERT_TRUE(sealed) << sealed.error().message;
  // The result has two layers: the outer one says whether sealing failed, the inner one whether it
  // holds bytes. Both must hold before the double dereference below.
  ASSERT_TRUE(*sealed);
  EXPECT_EQ((*sealed)->find("secret"), std::string::npos);
  EXPECT_NE((*sealed)->front(), '{');
  auto opened = protection->unprotect(**sealed);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(*opened, "{\"secret\":1}");

  EXPECT_FALSE(protection->unprotect("not sealed at all"));
  // The skip returns from the test here, so under Wine the round trip and the refusal of foreign
  // bytes above are still checked.
  if (testing::runningUnderWine()) GTEST_SKIP() << "Wine's DPAPI does not check the sealed bytes' signature";
  std::string tampered = **sealed;
  // XOR with a value other than zero is sure to change the byte, while the length stays the same,
  // so only the content can give the change away.
  tampered[tampered.size() / 2] ^= 0x5a;
  EXPECT_FALSE(protection->unprotect(tampered));
}

TEST(WindowsTokenFile, SavedSealedAndLoadedBack) {
  WindowsTempDir home;
  TokenStore store(home.path());
  ASSERT_TRUE(store.Save(kTokens));
  const std::string onDisk = testing::readFile(store.filePath());
  // The word occurs in the JSON key refresh_token and in the token's own value, so either one left
  // in the clear would be found.
  EXPECT_EQ(onDisk.find("refresh"), std::string::npos);
  auto loaded = store.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_TRUE(*loaded);
  expectSame(**loaded, kTokens);

  // Saved again over the old file; cleared; cleared again.
  ASSERT_TRUE(store.Save({"a", "b", 1}));
  expectSame(**store.Load(), {"a", "b", 1});
  ASSERT_TRUE(store.Clear());
  // After a clear, loading still succeeds but its inner value is empty: having no tokens is not an
  // error.
  EXPECT_FALSE(*store.Load());
  EXPECT_TRUE(store.Clear());
}

TEST(WindowsTokenFile, ReadsThePlainFileOfAnEarlierRun) {
  WindowsTempDir home;
  TokenStore store(home.path());
  // No Save has run on this store, so the folder has to be made before the file can be written by
  // hand.
  std::filesystem::create_directories(testing::pathOf(store.configPath()));
  testing::writeFile(store.filePath(),
                     R"({"access_token":"old-a","refresh_token":"old-r","active_brand":7})");
  auto loaded = store.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_TRUE(*loaded);
  expectSame(**loaded, {"old-a", "old-r", 7});
}

// The folder's access list is protected (nothing inherited from the profile)
// and names the current user alone.
TEST(WindowsTokenFile, FolderIsTheUsersAlone) {
  WindowsTempDir home;
  TokenStore store(home.path());
  // Saving comes before the skip because it makes the folder whose access list is read below, and
  // so that Wine runs it too.
  ASSERT_TRUE(store.Save(kTokens));
  if (testing::runningUnderWine())
    GTEST_SKIP() << "Wine derives a folder's access list from its Unix mode, not from the list it was made with";
  auto folder = system::widen(store.configPath());
  ASSERT_TRUE(folder);
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(folder->c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &acl, nullptr, &descriptor),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  wchar_t* text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         &text, nullptr);
  // The text is copied before it is freed, so that the failure messages below can print it; a
  // failed conversion leaves the pointer null and gives an empty string.
  const std::string sddl = text != nullptr ? system::narrow(text) : "";
  ::LocalFree(text);
  ::LocalFree(descriptor);
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << sddl;
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(acl->AceCount, 1) << sddl;
}

}  // namespace
}  // namespace quorvel::storage
