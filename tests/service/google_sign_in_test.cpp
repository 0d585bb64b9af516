// The service's Google sign-in page: only the page's own form, with that
// page's token and the account's password (and second factor), sends the
// browser back to the program, with the new session's tokens and the flow's
// state, as the real service does. A service of its own, with a low
// sign-in lock.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "service_process.hpp"

using Json = nlohmann::json;
using namespace quorvel::service_test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kStart = "/api/v1/auth/desktop/google/start/";
constexpr const char* kContinue = "/api/v1/auth/desktop/google/continue/";

// The one service for this program starts on the first call and lives until exit, so failed
// sign-ins counted in one test still count in the next.
ServiceProcess& google() {
  static ServiceProcess svc{{"--sign-in-attempts", "3"}};
  return svc.ready();
}

// Each call gives a fresh client, and httplib keeps no cookies, so a test plays one browser or
// several by passing the Cookie header itself.
httplib::Client web() {
  httplib::Client http("127.0.0.1", google().port());
  http.set_read_timeout(30, 0);
  return http;
}

std::string here() { return "127.0.0.1:" + std::to_string(google().port()); }

// A state as the program makes them: 32 hex digits, new for every flow.
std::string newState() {
  // The buffer holds 32 digits and the closing zero byte. The first state is 26 zeros followed by
  // abc001, the next ends in abc002.
  static int n = 0;
  char text[33];
  std::snprintf(text, sizeof text, "%032x", 0xabc000 + ++n);
  return text;
}

// The sign-in page as one browser opened it for one flow.
struct SignInPage {
  // The tests start no listener on this port. The client does not follow redirects, so the
  // callback address is only read from the Location header.
  std::string port = "49152", state;
  std::string cookie;  // "quorvel_form=..."
  std::string token;
  std::string html;
};

// Without a cookie this is a new browser, which takes the form session from Set-Cookie. With one
// it is the same browser opening another flow, and that cookie is kept.
SignInPage open(const std::string& state, const std::string& cookie = "") {
  SignInPage page;
  page.state = state;
  httplib::Headers headers;
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  auto http = web();
  const auto r = http.Get(std::string(kStart) + "?port=" + page.port + "&state=" + state, headers);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The early
  // return below keeps a failed request from being read.
  EXPECT_TRUE(r && r->status == 200);
  if (!r) return page;
  page.html = r->body;
  const std::string setCookie = r->get_header_value("Set-Cookie");
  // Only the name and value go back to the service: "quorvel_form=ab; HttpOnly" becomes
  // "quorvel_form=ab".
  page.cookie = cookie.empty() ? setCookie.substr(0, setCookie.find(';')) : cookie;
  const std::string marker = "name=\"form_token\" value=\"";
  // Without the marker the token stays empty, and the tests that compare or submit it fail.
  if (const auto at = r->body.find(marker); at != std::string::npos) page.token = r->body.substr(at + marker.size(), 64);
  return page;
}

// The defaults are a correct sign-in to the demo account, so a test changes only the field it is
// about. The code stays empty for an account without a second factor.
struct Submission {
  std::string email = kDemoEmail;
  std::string password = demoSecrets().password;
  std::string code;
};

// Cookie, token and host are separate from the page so that a test can mix those of different
// sessions. A request that gets no answer comes back as a default Response, which fails the
// caller's status check.
httplib::Response submit(const SignInPage& page, const Submission& form, const std::string& cookie,
                         const std::string& token, const std::string& host = here()) {
  httplib::Headers headers{{"Host", host}};
  // An empty cookie leaves the header out altogether, which is how a browser without a form
  // session looks.
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  // Given as Params, the fields are percent-encoded by httplib, so the @ of an address or a
  // leading space arrives unchanged.
  const httplib::Params fields{{"port", page.port},        {"state", page.state},        {"form_token", token},
                               {"email", form.email},      {"password", form.password}, {"code", form.code}};
  auto http = web();
  const auto r = http.Post(kContinue, headers, fields);
  return r ? *r : httplib::Response{};
}

httplib::Response submit(const SignInPage& page, const Submission& form = {}) {
  return submit(page, form, page.cookie, page.token);
}

struct Tokens {
  std::string access, refresh;
};

// The tokens the browser is sent back to the program with: the callback's
// query is access, refresh and state, in that order.
Tokens tokensOf(const httplib::Response& r, const SignInPage& page) {
  EXPECT_EQ(r.status, 303) << r.body;
  const std::string location = r.get_header_value("Location");
  // The whole address must match, so an added parameter, another order or an empty token fails.
  // Port and state go in unescaped, which holds while they are plain digits and letters.
  const std::regex expected("http://127\\.0\\.0\\.1:" + page.port +
                            "/callback\\?access=([^&]+)&refresh=([^&]+)&state=" + page.state);
  std::smatch m;
  if (!std::regex_match(location, m, expected)) {
    ADD_FAILURE() << location;
    return {};
  }
  // The tokens travel percent-encoded in the query and must be decoded before use. decode_url sits
  // in httplib's internal namespace, so a library update may change it.
  return {httplib::detail::decode_url(m[1].str(), true), httplib::detail::decode_url(m[2].str(), true)};
}

// Asks the service whose session the token opens. Any failure gives an empty string, which matches
// no account in the comparisons below.
std::string emailOf(const std::string& access) {
  auto http = web();
  const auto r = http.Get("/api/v1/auth/me/", httplib::Headers{{"Authorization", "Bearer " + access}});
  return r && r->status == 200 ? Json::parse(r->body).value("email", "") : "";
}

}  // namespace

TEST(GoogleSignIn, TheContinueAddressAloneGivesNoSession) {
  const std::string state = newState();
  const std::string query = "?port=49152&state=" + state;
  // Port and state are valid in both requests, so the refusals come from the method and the
  // missing form session, not from the address.
  auto http = web();
  // What used to sign anyone in: a plain link.
  const auto link = http.Get(std::string(kContinue) + query);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->status, 405);
  EXPECT_FALSE(link->has_header("Location"));
  // A form posted from elsewhere: no form session, no token.
  const auto forged = http.Post(std::string(kContinue) + query,
                                "email=demo%40quorvel.test&password=" + demoSecrets().password,
                                "application/x-www-form-urlencoded");
  ASSERT_TRUE(forged);
  // The password posted was the right one, so knowing it is not enough without the page's cookie
  // and token.
  EXPECT_EQ(forged->status, 403);
  EXPECT_FALSE(forged->has_header("Location"));
  // The page itself only asks.
  const SignInPage page = open(state);
  EXPECT_EQ(page.token.size(), 64u);
  EXPECT_EQ(page.html.find("<script"), std::string::npos);
  EXPECT_NE(page.html.find("<option value=\"demo@quorvel.test\">"), std::string::npos) << "the accounts to choose from";
  // Inside the attribute the & is written as &amp;, so the search has to use the escaped form.
  EXPECT_NE(page.html.find("href=\"http://127.0.0.1:49152/callback?error=access_denied&amp;state=" + state + "\""),
            std::string::npos)
      << "Cancel goes back to the program";
}

TEST(GoogleSignIn, OnlyThePagesOwnFormWithTheRightPasswordContinues) {
  const SignInPage page = open(newState());
  // These two pages each differ from the first in one thing: otherFlow has its cookie but another
  // state, otherBrowser its state but another cookie. Together they show that a token belongs to
  // both the session and the flow.
  const SignInPage otherFlow = open(newState(), page.cookie);  // same browser, another sign-in
  const SignInPage otherBrowser = open(page.state);
  ASSERT_NE(otherFlow.token, page.token);
  ASSERT_NE(otherBrowser.cookie, page.cookie);

  const Submission right;
  Submission wrongPassword, unknown, empty, mfaWithoutCode, mfaWrongCode;
  wrongPassword.password = "not the password";
  unknown.email = "nobody-here@quorvel.test";
  empty.password = "";
  // Only the email changes: the second-factor account has the same demo password, so these two
  // cases get past the password and fail on the code.
  mfaWithoutCode.email = mfaWrongCode.email = kMfaEmail;
  mfaWrongCode.code = "000000";
  const struct {
    const char* what;
    Submission form;
    std::string cookie, token, host;
    int status;
    const char* message;  // on the page shown again
  } cases[] = {
      {"no form session", right, "", page.token, here(), 403, "Form expired"},
      {"no token", right, page.cookie, "", here(), 403, "Form expired"},
      {"the token of another sign-in's page", right, page.cookie, otherFlow.token, here(), 403, "Form expired"},
      {"the token of another browser", right, page.cookie, otherBrowser.token, here(), 403, "Form expired"},
      {"a foreign host", right, page.cookie, page.token, "evil.example", 421, "Wrong address"},
      {"wrong password", wrongPassword, page.cookie, page.token, here(), 400, "Invalid email or password."},
      {"unknown account", unknown, page.cookie, page.token, here(), 400, "Invalid email or password."},
      {"no password", empty, page.cookie, page.token, here(), 400, "Enter the account&#39;s email and password."},
      {"second factor missing", mfaWithoutCode, page.cookie, page.token, here(), 400,
       "Enter the 6-digit code from your authenticator app."},
      {"second factor wrong", mfaWrongCode, page.cookie, page.token, here(), 400, "Invalid verification code."},
  };
  // All cases send the same page, and the demo account gets one wrong and one empty password,
  // under the limit of three. More such cases could turn the sign-in after the loop into a 429.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = submit(page, c.form, c.cookie, c.token, c.host);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.has_header("Location"));
    EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body;
    // After a mistake in the fields the form comes back with the same token, so the user can
    // correct it and send it again. The email is searched for as typed, so it must hold no
    // character that HTML escapes.
    if (c.status == 400) {
      EXPECT_NE(r.body.find("value=\"" + c.form.email + "\""), std::string::npos) << "the email stays";
      EXPECT_NE(r.body.find("name=\"form_token\" value=\"" + page.token + "\""), std::string::npos);
    }
  }

  // The page refused in all the cases above still signs in, so a failed attempt does not use up
  // its token.
  const Tokens signedIn = tokensOf(submit(page), page);
  EXPECT_EQ(emailOf(signedIn.access), kDemoEmail);
  EXPECT_FALSE(signedIn.refresh.empty());
  // The refresh token is a real one: the service takes it once.
  auto http = web();
  const auto refreshed = http.Post("/api/v1/auth/token/refresh/", Json{{"refresh", signedIn.refresh}}.dump(),
                                   "application/json");
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->status, 200) << refreshed->body;

  // The account with a second factor, with its current code.
  Submission mfa;
  // The leading space and the capitals are deliberate: the service must still find the account and
  // report its plain address.
  mfa.email = " MFA@quorvel.test";
  mfa.code = totpCode(demoSecrets().totpSecret, std::time(nullptr));
  const SignInPage mfaPage = open(newState());
  EXPECT_EQ(emailOf(tokensOf(submit(mfaPage, mfa), mfaPage).access), kMfaEmail);
}

// The real service has no way to exchange a code, and neither has this one.
TEST(GoogleSignIn, ThereIsNoCodeExchange) {
  auto http = web();
  // The body carries both a code and a state, so the 404 speaks for the address and not for a
  // missing field.
  const auto r = http.Post("/api/v1/auth/desktop/google/exchange/",
                           Json{{"code", "qgc_" + std::string(64, '0')}, {"state", newState()}}.dump(), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

TEST(GoogleSignIn, WrongPasswordsOnThePageCountWithThoseOfTheApi) {
  const std::string account = "locked-out@quorvel.test";  // no such account: the lock holds all the same
  auto http = web();
  // Two failures through the API and one on the page make the three allowed. That third one still
  // answers 400, and the fourth try gets 429.
  for (int i = 0; i < 2; ++i) {
    const auto r = http.Post("/api/v1/auth/login/", Json{{"email", account}, {"password", "wrong"}}.dump(),
                             "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
  }
  const SignInPage page = open(newState());
  Submission guess;
  guess.email = account;
  guess.password = "wrong again";
  EXPECT_EQ(submit(page, guess).status, 400);
  const auto locked = submit(page, guess);
  EXPECT_EQ(locked.status, 429);
  // atoi gives 0 for a missing or non-numeric header, so this also checks that Retry-After is
  // there.
  EXPECT_GT(std::atoi(locked.get_header_value("Retry-After").c_str()), 0);
  EXPECT_NE(locked.body.find("Too many failed sign-in attempts"), std::string::npos) << locked.body;
  EXPECT_FALSE(locked.has_header("Location"));
}

TEST(GoogleSignIn, BadLoopbackAddressesAreRefused) {
  auto http = web();
  // The state 0123456789abcdef is accepted with port 49152 in hardening_test.cpp, so the first
  // four fail for the port alone: too low, above 65535, not a number, missing. The other three
  // have a good port and a state that is too short, holds markup or is missing.
  for (const char* bad : {"?port=80&state=0123456789abcdef", "?port=65536&state=0123456789abcdef",
                          "?port=4915a&state=0123456789abcdef", "?state=0123456789abcdef", "?port=49152&state=short",
                          "?port=49152&state=0123456789abcdef%3Cscript%3E", "?port=49152"}) {
    SCOPED_TRACE(bad);
    const auto start = http.Get(std::string(kStart) + bad);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 400);
    // This post has no cookie or token either, yet it gets 400 and not 403: the address is checked
    // before the form session.
    const auto post = http.Post(std::string(kContinue) + bad, "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 400);
  }
}
