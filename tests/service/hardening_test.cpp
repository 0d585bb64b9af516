// The local content service under hostile input: deeply nested JSON, huge
// and chunked bodies, repeated wrong passwords, foreign Host headers, forged
// forms and the permissions of its data folder. A service of its own, with
// small limits where a test needs to reach them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service_process.hpp"

using Json = nlohmann::json;
using namespace quorvel::service_test;

namespace {

ServiceProcess& guarded() {
  static ServiceProcess svc{{"--sign-in-attempts", "3", "--sign-in-attempts-per-address", "6", "--allowed-host",
                              "Quorvel.localhost"}};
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

namespace {

// Sends raw bytes on a fresh connection and gives the first answer, or what
// came before the service closed it or stayed silent for five seconds.
std::string rawExchange(const ServiceProcess& svc, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(svc.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "connect failed";
  }
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  // Until the first answer is whole: its head and Content-Length bytes.
  auto whole = [&answer] {
    const auto head = answer.find("\r\n\r\n");
    const auto length = answer.find("Content-Length: ");
    return head != std::string::npos && length != std::string::npos && length < head &&
           answer.size() >= head + 4 + std::stoul(answer.substr(length + 16));
  };
  for (ssize_t n; !whole() && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, size_t(n));
  ::close(fd);
  return answer;
}

}  // namespace

TEST(Hardening, ChunkedBodiesAreRefusedBeforeTheyAreRead) {
  // The head and a first chunk only: a service that reads the body whole
  // would wait for the rest instead of answering.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"POST", "/api/v1/auth/login/"},
      {"POST", "/api/v1/brands/switch/"},
      {"PATCH", "/api/v1/media/folders/1/"},
      {"POST", "/social/connect/"},
  };
  const auto& svc = guarded();
  for (const auto& [method, path] : cases) {
    SCOPED_TRACE(method + " " + path);
    const std::string answer =
        rawExchange(svc, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(svc.port()) +
                          "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "100000\r\n" + std::string(4096, '['));
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 411") << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Length"), std::string::npos) << answer;
  }
  // A body without any length would be read up to the end of the connection.
  const std::string noLength = rawExchange(
      svc, "POST /api/v1/auth/login/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n\r\n" +
               std::string(65536, '['));
  EXPECT_EQ(noLength.substr(0, 12), "HTTP/1.1 411") << noLength.substr(0, 200);
  // A length over the limit is refused from the head alone as well.
  const std::string tooLong = rawExchange(
      svc, "POST /api/v1/auth/login/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 268435456\r\n\r\n{");
  EXPECT_EQ(tooLong.substr(0, 12), "HTTP/1.1 413") << tooLong.substr(0, 200);
  EXPECT_TRUE(serviceAnswers(svc));
}

TEST(Hardening, RepeatedWrongPasswordsAreThrottledPerAccountAndAddress) {
  const auto& svc = guarded();
  auto http = client(svc);
  auto login = [&](const std::string& email, const std::string& password) {
    const auto r = http.Post("/api/v1/auth/login/", Json{{"email", email}, {"password", password}}.dump(),
                             "application/json");
    return r ? *r : httplib::Response{};
  };
  auto expectLocked = [](const httplib::Response& r) {
    EXPECT_EQ(r.status, 429) << r.body;
    const int retry = std::atoi(r.get_header_value("Retry-After").c_str());
    EXPECT_GT(retry, 0);
    EXPECT_LE(retry, 300);
    const Json body = Json::parse(r.body, nullptr, false);
    EXPECT_NE(body.value("detail", "").find("Too many failed sign-in attempts"), std::string::npos) << r.body;
  };

  // Per account (3 here), whatever the spelling of the address.
  for (const char* email : {"demo@quorvel.test", " DEMO@quorvel.test", "Demo@Quorvel.test"})
    EXPECT_EQ(login(email, "wrong password").status, 400);
  expectLocked(login("demo@quorvel.test", "wrong password"));
  expectLocked(login("demo@quorvel.test", demoSecrets().password));  // even the right one, until the window ends
  // Another account from the same address is not locked, and its success clears the address.
  EXPECT_EQ(login("mfa@quorvel.test", demoSecrets().password).status, 200);

  // Per address (6 here), over accounts that each stay under their own limit.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(login("nobody" + std::to_string(i) + "@quorvel.test", "wrong").status, 400);
  expectLocked(login("someone-else@quorvel.test", "wrong"));
  expectLocked(login("mfa@quorvel.test", demoSecrets().password));
}

TEST(Hardening, WebPagesAnswerOnlyTheirOwnHostNames) {
  const auto& svc = guarded();
  const std::string port = std::to_string(svc.port());
  const std::vector<std::string> pages = {"/", "/social/", "/subscription/",
                                          "/api/v1/auth/desktop/google/start/?port=49152&state=0123456789abcdef"};
  const std::vector<std::pair<std::string, int>> hosts = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LOCALHOST:" + port, 200},
      {"quorvel.localhost", 200},  // given with --allowed-host
      {"evil.example", 421},
      {"evil.example:" + port, 421},
      {"127.0.0.1.evil.example:" + port, 421},
      {"127.0.0.1:1", 421},
      {"localhost", 421},
  };
  auto http = client(svc);
  for (const auto& page : pages)
    for (const auto& [host, status] : hosts) {
      SCOPED_TRACE(page + " at " + host);
      const auto r = http.Get(page, httplib::Headers{{"Host", host}});
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, status);
    }
}

TEST(Hardening, FormsNeedTheTokenOfTheirOwnSession) {
  const auto& svc = guarded();
  auto http = client(svc);
  struct Session {
    std::string cookie, token;
  };
  auto open = [&] {
    const auto page = http.Get("/subscription/");
    const std::string marker = "name=\"form_token\" value=\"";
    const auto at = page->body.find(marker);
    const std::string cookie = page->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
    return Session{cookie.substr(0, cookie.find(';')), at == std::string::npos ? "" : page->body.substr(at + marker.size(), 64)};
  };
  const Session a = open(), b = open();
  ASSERT_EQ(a.token.size(), 64u);
  EXPECT_NE(a.cookie, b.cookie);
  EXPECT_NE(a.token, b.token);

  auto submit = [&](const std::string& cookie, const std::string& token, const std::string& host) {
    httplib::Headers headers{{"Host", host}};
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    const auto r = http.Post("/subscription/", headers, "form_token=" + token + "&tier=business",
                             "application/x-www-form-urlencoded");
    return r ? r->status : 0;
  };
  const std::string here = "127.0.0.1:" + std::to_string(svc.port());
  const struct {
    const char* what;
    std::string cookie, token, host;
    int status;
  } cases[] = {
      {"another session's token", a.cookie, b.token, here, 403},
      {"no cookie", "", a.token, here, 403},
      {"no token", a.cookie, "", here, 403},
      {"a made-up session", "quorvel_form=" + std::string(64, 'a'), a.token, here, 403},
      {"a foreign host", a.cookie, a.token, "evil.example", 421},
      {"its own token", a.cookie, a.token, here, 303},
      {"the other session's own token", b.cookie, b.token, "localhost:" + std::to_string(svc.port()), 303},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(submit(c.cookie, c.token, c.host), c.status);
  }
}
