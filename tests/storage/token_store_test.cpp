// The token store against the real Secret Service (run under
// scripts/with-secret-service) and with no Secret Service at all (run with a
// D-Bus address that leads nowhere). CMake registers each suite accordingly.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/secret_protection.hpp"
#include "storage/secret_service_protection.hpp"
#include "storage/token_store.hpp"

namespace fs = std::filesystem;
using quorvel::storage::StoredTokens;
using quorvel::storage::TokenStore;

namespace {

// Checks that tokens survive a save and a load, are sealed with a key from the keyring when there
// is one, and are written plain only when no Secret Service exists. Fixtures build on a temporary
// home and first check that the session suits them, while injected protections stand in for a
// keyring that fails or is absent. The helpers read the file and the keyring without going through
// the store, so a test can compare what the store reports with what is really there. Many tests
// save first, then damage the file, the key or the service, and look at the file again.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Compares field by field with EXPECT, so one run reports every field that differs.
void expectSame(const StoredTokens& got, const StoredTokens& want) {
  EXPECT_EQ(got.AccessToken, want.AccessToken);
  EXPECT_EQ(got.RefreshToken, want.RefreshToken);
  EXPECT_EQ(got.ActiveBrand, want.ActiveBrand);
}

// The keyring item the store keeps its key in, looked up the way any other
// Secret Service client would.
const SecretSchema* keySchema() {
  // Built once, on the first call, and kept for the whole run, so the returned pointer stays valid
  // for every lookup and clear.
  static const SecretSchema schema = [] {
    // Zeroing the schema leaves the attribute entries after the first without a name, which is how
    // libsecret finds the end of the list.
    SecretSchema s{};
    s.name = quorvel::storage::kKeySchema;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {quorvel::storage::kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Size of the key in the keyring; -1 when there is none.
long keyringKeySize() {
  GError* error = nullptr;
  // The key is raw bytes, so the binary lookup is used; the plain password lookup is meant for
  // text. The attribute name and value pairs end with a null.
  SecretValue* value = secret_password_lookup_binary_sync(keySchema(), nullptr, &error, quorvel::storage::kKeyAttribute,
                                                          quorvel::storage::kKeyAttributeValue, nullptr);
  if (error) {
    ADD_FAILURE() << "keyring lookup failed: " << error->message;
    g_error_free(error);
    return -1;
  }
  // No error and no value means that the keyring answered but holds no such item. That is a normal
  // result here, unlike the failure above.
  if (!value) return -1;
  gsize size = 0;
  // The returned bytes belong to the value, so only the size is taken before the value is
  // released.
  secret_value_get(value, &size);
  secret_value_unref(value);
  return static_cast<long>(size);
}

void removeKeyFromKeyring() {
  GError* error = nullptr;
  secret_password_clear_sync(keySchema(), nullptr, &error, quorvel::storage::kKeyAttribute,
                             quorvel::storage::kKeyAttributeValue, nullptr);
  // Clearing an item that is not there sets no error, so this can be called without knowing
  // whether a key exists.
  if (error) {
    ADD_FAILURE() << "keyring clear failed: " << error->message;
    g_error_free(error);
  }
}

bool secretServiceAnswers() {
  GError* error = nullptr;
  // Opening a session makes the call talk to the service, so success means that something really
  // answers on the bus.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error) g_error_free(error);
  if (!service) return false;
  g_object_unref(service);
  return true;
}

// Gives each test a fresh home folder and removes it afterwards. The store's own folder is not
// created here, so tests can tell what the store makes by itself.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvel-storage-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and the pattern then holds the real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path folder() const { return home_ / ".quorvel-desktop"; }
  fs::path file() const { return folder() / "tokens.json"; }

  fs::path home_;
};

// Both tokens contain the word SECRET, so one search of a file or an error message shows whether
// either has leaked into it.
const StoredTokens kTokens{"access-SECRET-1", "refresh-SECRET-2", 42};
// The exact bytes expected for kTokens, including member order and the lack of spaces; tests
// compare the whole file with this text.
constexpr const char* kPlain = R"({"access_token":"access-SECRET-1","refresh_token":"refresh-SECRET-2","active_brand":42})";

// --- with the Secret Service -------------------------------------------------------

class SecretServiceStore : public TempHome {
 protected:
  void SetUp() override {
    // Checked before the home is made: a fatal failure here keeps the test body from running, so a
    // session without the service shows up as this message.
    ASSERT_TRUE(secretServiceAnswers()) << "needs a Secret Service: run under scripts/with-secret-service";
    TempHome::SetUp();
  }
};

TEST_F(SecretServiceStore, SavesSealedFileWithItsKeyInTheKeyring) {
  TokenStore store(home_.string());
  ASSERT_TRUE(store.Save(kTokens));

  const std::string content = readFile(file());
  EXPECT_TRUE(content.starts_with(quorvel::storage::kSealedPrefix));
  // The prefix alone would not prove sealing, so the content is also searched for the token text.
  EXPECT_EQ(content.find("SECRET"), std::string::npos) << "tokens readable in the file";
  EXPECT_EQ(keyringKeySize(), 32);

  auto loaded = store.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  // The first check covers the read, this one that a record was found; both are needed before the
  // double dereference.
  ASSERT_TRUE(*loaded);
  expectSame(**loaded, kTokens);
}

TEST_F(SecretServiceStore, RoundTripsEveryValue) {
  // The edges of each field: empty texts, a long token, characters JSON must escape, text beyond
  // ASCII, and the smallest and largest 64-bit brand.
  const StoredTokens cases[] = {
      {"", "", 0},
      {"a", "b", -1},
      {std::string(4000, 'x'), "r", std::numeric_limits<std::int64_t>::max()},
      {"\"quoted\" \\ \n\t", "ünïcødé ✓", std::numeric_limits<std::int64_t>::min()},
  };
  TokenStore store(home_.string());
  for (const auto& tokens : cases) {
    ASSERT_TRUE(store.Save(tokens));
    auto loaded = store.Load();
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_TRUE(*loaded);
    expectSame(**loaded, tokens);
  }
}

TEST_F(SecretServiceStore, ReadsPlainFileOfEarlierRunThenSavesItSealed) {
  fs::create_directories(folder());
  // The blank space around the JSON shows that a plain file is still recognised when it does not
  // begin with the brace.
  writeFile(file(), std::string("\n  ") + kPlain + "\n");
  TokenStore store(home_.string());

  auto loaded = store.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_TRUE(*loaded);
  expectSame(**loaded, kTokens);

  // Loading does not need the file to be sealed; it is this save that must turn the plain file
  // into a sealed one.
  ASSERT_TRUE(store.Save(**loaded));
  EXPECT_TRUE(readFile(file()).starts_with(quorvel::storage::kSealedPrefix));
  auto again = store.Load();
  ASSERT_TRUE(again && *again);
  expectSame(**again, kTokens);
}

TEST_F(SecretServiceStore, SealedFileWhoseKeyIsGoneFailsCleanly) {
  TokenStore store(home_.string());
  ASSERT_TRUE(store.Save(kTokens));
  // As for a file copied to another account: this keyring has no such key.
  removeKeyFromKeyring();
  // Confirms that the key is really gone, or the load below would succeed and prove nothing.
  ASSERT_EQ(keyringKeySize(), -1);

  auto loaded = store.Load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "failed to unprotect token file: its key is not in this user's keyring");
  EXPECT_TRUE(fs::exists(file())) << "an unreadable file stays where it is";

  // The next sign-in writes a file the new key opens.
  ASSERT_TRUE(store.Save(kTokens));
  // The earlier key was removed, so this works only if the save put a new key in the keyring and
  // sealed the file with it.
  auto reloaded = store.Load();
  ASSERT_TRUE(reloaded && *reloaded);
  expectSame(**reloaded, kTokens);
}

TEST_F(SecretServiceStore, DamagedSealedFileFailsCleanly) {
  TokenStore store(home_.string());
  ASSERT_TRUE(store.Save(kTokens));
  const std::string sealed = readFile(file());

  struct Case {
    const char* name;
    std::string content;
  };
  std::string flipped = sealed;
  // Changes one bit in the middle and leaves the length as it was, so only a check of the content
  // itself can notice it.
  flipped[flipped.size() / 2] ^= 0x01;
  // All four must fail as unprotect errors. The last has no prefix, yet it must not be reported as
  // bad JSON.
  const Case cases[] = {
      {"a flipped bit", flipped},
      {"cut short", sealed.substr(0, sealed.size() - 1)},
      {"only the prefix", std::string(quorvel::storage::kSealedPrefix)},
      {"another program's bytes", "\x01\x02\x03 not ours"},
  };
  for (const auto& c : cases) {
    writeFile(file(), c.content);
    auto loaded = store.Load();
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_TRUE(loaded.error().message.starts_with("failed to unprotect token file: ")) << loaded.error().message;
  }
}

// Two saves at once with no key yet must agree on one key, or the file may be
// left sealed with a key the keyring no longer holds.
TEST_F(SecretServiceStore, ConcurrentFirstSavesShareOneKey) {
  // An earlier test may have left a key, and then no saver would have to create one.
  removeKeyFromKeyring();
  constexpr int kStores = 4;
  std::vector<std::jthread> savers;
  for (int i = 0; i < kStores; ++i) {
    // Each saver has its own home, so the keyring is the only thing they share and the token files
    // cannot overwrite each other.
    fs::create_directory(home_ / std::to_string(i));
    // The index is captured by value because the loop goes on changing it while the threads run.
    savers.emplace_back([this, i] {
      EXPECT_TRUE(TokenStore((home_ / std::to_string(i)).string()).Save(kTokens));
    });
  }
  // Destroying a jthread joins it, so all saves are finished before the first file is read.
  savers.clear();
  for (int i = 0; i < kStores; ++i) {
    // The load can use only the key that the keyring holds now. Had two savers made different
    // keys, the file sealed with the replaced one would fail to open here.
    auto loaded = TokenStore((home_ / std::to_string(i)).string()).Load();
    ASSERT_TRUE(loaded) << "store " << i << ": " << loaded.error().message;
    ASSERT_TRUE(*loaded);
  }
}

// --- the file itself (the same with or without the Secret Service) -----------------

class TokenFile : public TempHome {};

TEST_F(TokenFile, NoFileIsNoRecordAndClearingTwiceIsNoError) {
  TokenStore store(home_.string());
  auto none = store.Load();
  ASSERT_TRUE(none);
  // Having no file is a success without a record, so a first start can be told apart from a file
  // that cannot be read.
  EXPECT_FALSE(*none);
  EXPECT_TRUE(store.Clear()) << "no folder yet";
  EXPECT_FALSE(fs::exists(folder())) << "Load and Clear create nothing";

  ASSERT_TRUE(store.Save(kTokens));
  EXPECT_TRUE(store.Clear());
  EXPECT_TRUE(store.Clear());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(folder())) << "the folder stays";
  auto after = store.Load();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST_F(TokenFile, UnreadableContentIsAnError) {
  struct Case {
    const char* content;
    const char* error;
  };
  // A file with only blank space counts as empty. Type errors name the field and the wrong number,
  // and none of the expected messages repeats the SECRET text.
  const Case cases[] = {
      {"", "failed to read token file: the file is empty"},
      {" \n\t ", "failed to read token file: the file is empty"},
      {R"({"access_token":"SECRET)", "failed to decode token file: not valid JSON"},
      {R"({"access_token":"SECRET","active_brand":1.5})",
       R"(failed to decode token file: expected a whole number, got the number 1.5 (field "active_brand"))"},
      {R"({"access_token":7})",
       R"(failed to decode token file: expected text, got the number 7 (field "access_token"))"},
  };
  fs::create_directories(folder());
  TokenStore store(home_.string());
  for (const auto& c : cases) {
    writeFile(file(), c.content);
    auto loaded = store.Load();
    ASSERT_FALSE(loaded) << "content: " << c.content;
    EXPECT_EQ(loaded.error().message, c.error);
  }
}

// Absent members take their defaults, an empty text or 0, and unknown members such as "other" are
// ignored.
TEST_F(TokenFile, MissingMembersAreEmpty) {
  fs::create_directories(folder());
  writeFile(file(), R"({"refresh_token":"r","other":true})");
  auto loaded = TokenStore(home_.string()).Load();
  ASSERT_TRUE(loaded && *loaded);
  expectSame(**loaded, StoredTokens{"", "r", 0});
}

TEST_F(TokenFile, NoHomeFolderMeansTheWorkingFolder) {
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is changed only around the store's
  // calls.
  fs::current_path(home_);
  TokenStore store("");
  EXPECT_EQ(store.configPath(), ".quorvel-desktop");
  // Results are kept in variables and checked after the folder is restored. A failing ASSERT
  // returns at once and would leave later tests running in a folder that is about to be removed.
  const bool saved = store.Save(kTokens).has_value();
  const bool exists = fs::exists(home_ / ".quorvel-desktop" / "tokens.json");
  auto loaded = store.Load();
  fs::current_path(before);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(exists);
  ASSERT_TRUE(loaded && *loaded);
  expectSame(**loaded, kTokens);
}

TEST_F(TokenFile, OwnerOnlyFolderAndFileWhateverTheUmask) {
  // With a umask of 0 the system removes no permission bits, so the modes below can only come from
  // what the store itself asks for.
  const mode_t previous = ::umask(0);
  // Two levels are missing, so the store has to create the parents as well, each closed to other
  // users.
  const fs::path nested = home_ / "missing" / "home";
  TokenStore store(nested.string());
  // Saved into a variable so that the umask of the process is restored before any check can end
  // the test.
  const bool saved = store.Save(kTokens).has_value();
  ::umask(previous);
  ASSERT_TRUE(saved);
  EXPECT_EQ(modeOf(home_ / "missing"), 0700u);
  EXPECT_EQ(modeOf(nested), 0700u);
  EXPECT_EQ(modeOf(nested / ".quorvel-desktop"), 0700u);
  EXPECT_EQ(modeOf(nested / ".quorvel-desktop" / "tokens.json"), 0600u);

  // A file left readable by others is replaced by an owner-only one.
  fs::permissions(nested / ".quorvel-desktop" / "tokens.json", fs::perms(0644));
  ASSERT_TRUE(store.Save(kTokens));
  EXPECT_EQ(modeOf(nested / ".quorvel-desktop" / "tokens.json"), 0600u);
}

TEST_F(TokenFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
  TokenStore store(home_.string());
  ASSERT_TRUE(store.Save(kTokens));
  const std::string first = readFile(file());
  // A second name for the old file: writing in place would change it too.
  fs::create_hard_link(file(), home_ / "old");

  ASSERT_TRUE(store.Save({"other-access", "other-refresh", 7}));
  // Both names pointed at the same data. The old name still showing the first content proves that
  // the save put a new file in place of the old one.
  EXPECT_EQ(readFile(home_ / "old"), first);
  auto loaded = store.Load();
  ASSERT_TRUE(loaded && *loaded);
  expectSame(**loaded, {"other-access", "other-refresh", 7});
  // One name in the folder means that whatever the save wrote on the way has been renamed or
  // removed.
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tokens.json"});
}

TEST_F(TokenFile, FailedSaveLeavesNoTemporaryFiles) {
  // A folder where the file should be: the final rename must fail.
  fs::create_directories(file() / "in-the-way");
  auto saved = TokenStore(home_.string()).Save(kTokens);
  ASSERT_FALSE(saved);
  // Failing only at the rename shows that the new content had been written by then, so there was a
  // temporary file to remove.
  EXPECT_TRUE(saved.error().message.starts_with("failed to write token file: rename to ")) << saved.error().message;
  EXPECT_EQ(saved.error().message.find("SECRET"), std::string::npos);
  // The one name left is the folder planted above, not a saved file.
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tokens.json"});
}

TEST_F(TokenFile, UnusableFolderIsAnError) {
  // A plain file takes the folder's name, so creating the folder cannot succeed.
  writeFile(home_ / ".quorvel-desktop", "a file, not a folder");
  auto saved = TokenStore(home_.string()).Save(kTokens);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message.starts_with("failed to create token folder: mkdir ")) << saved.error().message;
}

// --- without a Secret Service --------------------------------------------------------

class NoSecretService : public TempHome {
 protected:
  void SetUp() override {
    // The reverse of the other fixture's check: with a service answering, the store would seal the
    // file and the plain text expected below would never appear.
    ASSERT_FALSE(secretServiceAnswers()) << "must run where no Secret Service answers";
    TempHome::SetUp();
  }
};

TEST_F(NoSecretService, SavesPlainOwnerOnlyFileAndReadsItBack) {
  TokenStore store(home_.string());
  auto saved = store.Save(kTokens);
  ASSERT_TRUE(saved) << saved.error().message;
  // Compares the whole file, so a change in member order or spacing fails here even if loading
  // still works.
  EXPECT_EQ(readFile(file()), kPlain);
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);

  auto loaded = store.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_TRUE(*loaded);
  expectSame(**loaded, kTokens);
}

TEST_F(NoSecretService, SealedFileCannotBeOpened) {
  fs::create_directories(folder());
  // The prefix makes the store treat the file as sealed, and the 40 bytes after it are filler. The
  // expected error is about the absent service, not about the content.
  writeFile(file(), std::string(quorvel::storage::kSealedPrefix) + std::string(40, '\x7f'));
  auto loaded = TokenStore(home_.string()).Load();
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().message.starts_with("failed to unprotect token file: no Secret Service available"))
      << loaded.error().message;
}

// --- a Secret Service that exists but cannot help --------------------------------

// The protection as the store sees it when the keyring is locked or failing:
// an error for every request.
class FailingProtection final : public quorvel::storage::SecretProtection {
 public:
  // protect has three outcomes: sealed text, nullopt when there is no protection at all, and an
  // error. This one must stop the save, while nullopt lets it go on with plain text.
  quorvel::Result<std::optional<std::string>> protect(std::string_view) override {
    return quorvel::fail("cannot read the key from the keyring: the keyring is locked");
  }
  quorvel::Result<std::string> unprotect(std::string_view) override {
    return quorvel::fail("cannot read the key from the keyring: the keyring is locked");
  }
};

// Absent altogether: the only case in which a plain file is written.
class AbsentProtection final : public quorvel::storage::SecretProtection {
 public:
  // The empty optional is a success, and this is what permits the plain file.
  quorvel::Result<std::optional<std::string>> protect(std::string_view) override { return std::nullopt; }
  quorvel::Result<std::string> unprotect(std::string_view) override { return quorvel::fail("no protection"); }
};

class InjectedProtection : public TempHome {};

TEST_F(InjectedProtection, AFailingProtectionKeepsTheProtectedFileAndReportsIt) {
  fs::create_directories(folder());
  const std::string sealed = std::string(quorvel::storage::kSealedPrefix) + std::string(40, '\x7f');
  writeFile(file(), sealed);
  TokenStore store(home_.string(), std::make_shared<FailingProtection>());

  auto saved = store.Save(kTokens);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message,
            "failed to protect tokens: cannot read the key from the keyring: the keyring is locked");
  // The store must give up before it touches the file: replacing a sealed record with plain text,
  // or with nothing, would lose the protected one.
  EXPECT_EQ(readFile(file()), sealed) << "the protected file was replaced";
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tokens.json"});

  // Without a file nothing is written either.
  fs::remove(file());
  // With no earlier file to keep, the error must still not turn into a plain file.
  EXPECT_FALSE(store.Save(kTokens));
  EXPECT_FALSE(fs::exists(file()));
}

// The counterpart of the test above: the store and the tokens are the same, and only the answer of
// protect differs.
TEST_F(InjectedProtection, OnlyAnAbsentProtectionWritesPlainText) {
  TokenStore store(home_.string(), std::make_shared<AbsentProtection>());
  ASSERT_TRUE(store.Save(kTokens));
  EXPECT_EQ(readFile(file()), kPlain);
  EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(InjectedProtection, ATokenFileNestedTooDeepIsAnError) {
  fs::create_directories(folder());
  // 100000 nested arrays against a limit of 64. Without a limit, a parser that calls itself for
  // each level could run out of stack and end the program, so an error is expected instead.
  writeFile(file(), "{\"access_token\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
  auto loaded = TokenStore(home_.string(), nullptr).Load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "failed to decode token file: JSON nested deeper than 64 levels");
}

// Run in a private session of their own (the last leaves its keyring locked).
class UnhelpfulSecretService : public TempHome {
 protected:
  void SetUp() override {
    ASSERT_TRUE(secretServiceAnswers()) << "needs a Secret Service: run under scripts/with-secret-service";
    TempHome::SetUp();
  }

  // The keyring daemon's process, as the bus knows it.
  static pid_t keyringPid() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return -1;
    // Asks the bus itself, not the keyring, which process owns the secrets name. The "(s)"
    // argument is that name, and the "(u)" reply is the process id as an unsigned number.
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &error);
    // The reply stands on its own, so the connection can be released before the reply is examined.
    g_object_unref(bus);
    if (!answer) {
      g_error_free(error);
      return -1;
    }
    guint32 pid = 0;
    g_variant_get(answer, "(u)", &pid);
    g_variant_unref(answer);
    return static_cast<pid_t>(pid);
  }

  // Returns void because ASSERT leaves the function with a bare return. Such a failure ends only
  // this helper, though the test is still marked as failed.
  static void lockDefaultKeyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* keyring =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(keyring, nullptr);
    // The list only points at the keyring and takes no reference, so freeing the list and
    // releasing the keyring are separate steps below.
    GList* objects = g_list_append(nullptr, keyring);
    const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(keyring);
    g_object_unref(service);
    // The call returns how many objects it locked. One was passed, so anything but 1 means that
    // the keyring may still be open.
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
  }

  std::shared_ptr<quorvel::storage::SecretProtection> impatient() {
    // A limit of three seconds keeps the test with the stopped keyring short, since it has to wait
    // for the limit to run out.
    return std::make_shared<quorvel::storage::SecretServiceProtection>(std::chrono::seconds(3));
  }
};

TEST_F(UnhelpfulSecretService, ASlowKeyringKeepsTheProtectedFile) {
  TokenStore store(home_.string(), impatient());
  // Saved while the keyring still answers, so there is a sealed file that the later failure could
  // damage.
  ASSERT_TRUE(store.Save(kTokens));
  const std::string sealed = readFile(file());

  const pid_t keyring = keyringPid();
  // The helper returns -1 when it finds no process, and kill with -1 would signal every process it
  // may reach, so this check has to come before the signal.
  ASSERT_GT(keyring, 0);
  // A stopped process keeps its name on the bus but answers nothing, so the service looks present
  // and merely slow.
  ASSERT_EQ(::kill(keyring, SIGSTOP), 0);
  // The result is only stored here; the daemon is resumed on the next line, before any check can
  // end the test and leave it stopped.
  auto saved = store.Save({"new-access", "new-refresh", 9});
  ::kill(keyring, SIGCONT);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message.starts_with("failed to protect tokens: ")) << saved.error().message;
  // The message must give the time limit as the reason, so a failure of another kind does not pass
  // for this one.
  EXPECT_NE(saved.error().message.find("did not answer in time"), std::string::npos) << saved.error().message;
  EXPECT_EQ(readFile(file()), sealed) << "the protected file was replaced";
}

TEST_F(UnhelpfulSecretService, ALockedKeyringKeepsTheProtectedFile) {
  TokenStore store(home_.string(), impatient());
  ASSERT_TRUE(store.Save(kTokens));
  const std::string sealed = readFile(file());

  // Locked only after the first save, which needs the keyring open to store or read its key.
  lockDefaultKeyring();
  auto saved = store.Save({"new-access", "new-refresh", 9});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message.starts_with("failed to protect tokens: ")) << saved.error().message;
  // A locked keyring is not an absent one, so the save must fail without falling back to a plain
  // file.
  EXPECT_EQ(readFile(file()), sealed) << "the protected file was replaced";
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tokens.json"});
}

}  // namespace
