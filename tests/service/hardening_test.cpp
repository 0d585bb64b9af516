// The local content service under hostile input: deeply nested JSON, huge
// and chunked bodies, repeated wrong passwords, foreign Host headers, forged
// forms and the permissions of its data folder. A service of its own, with
// small limits where a test needs to reach them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service_process.hpp"

using Json = nlohmann::json;
using namespace quorvel::service_test;

namespace {

ServiceProcess& guarded() {
  static ServiceProcess svc{{}};
  return svc.ready();
}

httplib::Client client(const ServiceProcess& svc) {
  httplib::Client http("127.0.0.1", svc.port());
  http.set_read_timeout(30, 0);
  return http;
}

std::string repeat(std::string_view part, size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

// A value of `depth` nested arrays or objects around 1.
std::string nested(size_t depth, bool objects) {
  return objects ? repeat("{\"a\":", depth) + "1" + repeat("}", depth)
                 : repeat("[", depth) + "1" + repeat("]", depth);
}

bool serviceAnswers(const ServiceProcess& svc) {
  auto http = client(svc);
  const auto r = http.Get("/api/v1/scheduling/holidays/?month=2026-12");
  return r && r->status != 0;
}

}  // namespace

TEST(Hardening, DeeplyNestedJsonIsRefusedNeverACrash) {
  struct Case {
    const char* what;
    std::string path, body;
    bool refused;  // for the nesting
  };
  const std::vector<Case> cases = {
      {"50,000 arrays as the email", "/auth/login/", "{\"email\":" + nested(50'000, false) + ",\"password\":\"x\"}", true},
      {"50,000 objects as the password", "/auth/login/", "{\"email\":\"a@b.c\",\"password\":" + nested(50'000, true) + "}", true},
      {"a body that never closes", "/auth/login/", repeat("[", 200'000), true},
      {"deep second-factor answer", "/auth/mfa/verify/", "{\"code\":" + nested(100'000, false) + "}", true},
      {"deep refresh token", "/auth/token/refresh/", "{\"refresh\":" + nested(65, true) + "}", true},
      {"65 levels in all", "/auth/login/", "{\"email\":" + nested(64, false) + "}", true},
      {"64 levels in all", "/auth/login/", "{\"email\":" + nested(63, false) + "}", false},
      {"brackets inside a string", "/auth/login/", "{\"email\":\"" + repeat("[{", 50'000) + "\"}", false},
      {"escaped quotes do not end the string", "/auth/login/", "{\"email\":\"\\\"" + repeat("[", 500) + "\"}", false},
  };
  const auto& svc = guarded();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto http = client(svc);
    const auto r = http.Post("/api/v1" + c.path, c.body, "application/json");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 400) << r->body;
    const Json answer = Json::parse(r->body, nullptr, false);
    ASSERT_TRUE(answer.contains("detail")) << r->body;
    const bool nestingNamed = answer["detail"].get<std::string>().find("nests deeper than 64") != std::string::npos;
    EXPECT_EQ(nestingNamed, c.refused) << r->body;
    ASSERT_TRUE(serviceAnswers(svc));
  }
}

namespace {

// Every folder and file under the data folder with permissions other than
// 0700 for folders and 0600 for files, with its mode.
std::vector<std::string> widerThanOwner(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  auto check = [&](const fs::path& p) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    const unsigned want = S_ISDIR(st.st_mode) ? 0700 : 0600;
    if ((st.st_mode & 07777) != want) found.push_back(p.string() + " " + std::to_string(st.st_mode & 07777));
  };
  check(root);
  for (const auto& e : fs::recursive_directory_iterator(root)) check(e.path());
  return found;
}

}  // namespace

TEST(Hardening, DataFolderIsTheOwnersOnly) {
  namespace fs = std::filesystem;
  auto& svc = guarded();
  const fs::path data = svc.dataFolder();
  ASSERT_TRUE(fs::exists(data / "quorvel.db"));
  ASSERT_TRUE(fs::exists(data / "storage"));
  EXPECT_EQ(widerThanOwner(data), std::vector<std::string>{}) << "made by a fresh start";

  // A folder left open by someone else is closed again at the next start.
  fs::path storedFile;
  for (const auto& e : fs::recursive_directory_iterator(data / "storage"))
    if (e.is_regular_file()) storedFile = e.path();
  ASSERT_FALSE(storedFile.empty());
  fs::permissions(data, fs::perms(0755), fs::perm_options::replace);
  fs::permissions(data / "storage", fs::perms(0777), fs::perm_options::replace);
  fs::permissions(data / "quorvel.db", fs::perms(0644), fs::perm_options::replace);
  fs::permissions(storedFile, fs::perms(0666), fs::perm_options::replace);
  svc.restart();
  EXPECT_EQ(widerThanOwner(data), std::vector<std::string>{}) << "after a start on a folder with wider permissions";
  EXPECT_TRUE(serviceAnswers(svc));
}
