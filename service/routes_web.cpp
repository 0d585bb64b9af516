// The service's web pages: the Google sign-in consent page the desktop
// program opens in the browser, the pages for connecting social accounts and
// changing the subscription, and the public page of a published post.
//
// This is a demo stand-in for the service's web app. The Google page is a
// real sign-in with a demo account's password; the other pages have no web
// sign-in and act for the demo user (the first account the database holds,
// the one `--seed demo` creates). Plain server-made HTML, every value
// escaped, no scripts. They answer only under the service's own host names
// (a page elsewhere cannot reach them through DNS rebinding), and forms POST
// with a token bound to the browser's form session.
#include <regex>

#include "accounts.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "records.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace {

// Works byte by byte, so multi-byte UTF-8 text passes through unchanged. Both kinds of quote are
// replaced too, which lets the result stand inside an attribute value as well as between tags:
// `a<"b"` becomes `a&lt;&quot;b&quot;`. Apply it once per value, since a second pass would turn
// `&lt;` into `&amp;lt;` and show the entity itself to the reader.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// `formTarget`: an origin besides this one that the page's form may end up
// at (browsers hold a form's redirects to form-action too).
void writePage(httplib::Response& res, int status, std::string_view title, const std::string& body,
               const std::string& formTarget = "") {
  res.status = status;
  // Pages carry form tokens and account details, so no cache may keep a copy.
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Options", "DENY");
  // The inline style allowance is needed by the <style> block below and by the style attributes
  // some pages use. form-action has to stay the last directive, because `formTarget` is simply
  // appended to its list of sources.
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; style-src 'unsafe-inline'; img-src 'self' data:; media-src 'self'; "
                 "script-src 'none'; form-action 'self'" + (formTarget.empty() ? "" : " " + formTarget));
  // Only the title is escaped here. The body goes in as it stands, so each caller must escape the
  // values it builds into it.
  res.set_content(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" + escape(title) + "</title><style>"
      "body{margin:0;background:#f8f9fa;color:#1f2937;font:15px/1.5 system-ui,-apple-system,'Segoe UI',sans-serif}"
      "main{max-width:640px;margin:48px auto;background:#fff;border-radius:16px;padding:40px;"
      "box-shadow:0 4px 24px rgba(0,0,0,.06)}h1{font-size:22px;margin:0 0 8px;color:#111827}"
      "h2{font-size:16px;margin:28px 0 8px}p{color:#6b7280}.muted{color:#9ca3af;font-size:13px}"
      "a.button,button{display:inline-block;border:0;border-radius:8px;padding:9px 16px;font:inherit;"
      "font-weight:600;cursor:pointer;text-decoration:none;background:#6366f1;color:#fff}"
      "a.secondary,button.secondary{background:#f3f4f6;color:#374151}button.danger{background:#fef2f2;color:#dc2626}"
      "ul{list-style:none;padding:0}li{display:flex;align-items:center;justify-content:space-between;"
      "padding:10px 0;border-bottom:1px solid #f3f4f6}form.inline{display:inline;margin:0}"
      "select,input{font:inherit;padding:8px;border:1px solid #d1d5db;border-radius:8px}"
      ".pill{font-size:11px;background:#eef2ff;color:#4f46e5;border-radius:999px;padding:2px 8px;margin-left:6px}"
      "img,video{max-width:100%;border-radius:8px}"
      "form.stack label{display:block;margin:16px 0 4px;font-weight:600;color:#374151}"
      "form.stack input{width:100%;box-sizing:border-box}form.stack .actions{margin-top:24px}"
      ".error{color:#b91c1c;background:#fef2f2;border-radius:8px;padding:10px 14px}</style></head><body><main>" +
          body + "</main></body></html>",
      "text/html; charset=utf-8");
}

// The default 303 makes the browser fetch the new location with GET after a form's POST, so
// reloading the landing page does not send the form again. The no-store header matters for the
// sign-in, whose Location holds the session's tokens.
void redirect(httplib::Response& res, const std::string& location, int status = 303) {
  res.status = status;
  res.set_header("Location", location);
  res.set_header("Cache-Control", "no-store");
}

struct DemoUser {
  int64_t id;
  std::string email, name;
};

// Picks the user with the lowest id and reads it from the database on each call, so a change to
// the users table shows at the next request. Empty when the table has no rows.
std::optional<DemoUser> demoUser(Database& db) {
  auto st = db.query("SELECT id, email, first_name || ' ' || last_name FROM users ORDER BY id LIMIT 1");
  if (!st.step()) return std::nullopt;
  return DemoUser{st.integer(0), st.text(1), st.text(2)};
}

// True means the 503 page is already written and the caller must return at once. The handlers that
// dereference demoUser() without a test do so on the strength of a false result here.
bool noDemoUser(Database& db, httplib::Response& res) {
  if (demoUser(db)) return false;
  writePage(res, 503, "Quorvel", "<h1>No demo account</h1><p>Start the service with <code>--seed demo</code>.</p>");
  return true;
}

// --- host names ------------------------------------------------------------------

bool hostAllowed(const Service& svc, const httplib::Request& req) {
  // Host names ignore case, so the header is lowercased before the comparisons. The entries of
  // allowedHosts are compared as they stand, port included if the browser sends one, so only a
  // lowercase entry can match.
  std::string host = req.get_header_value("Host");
  // std::tolower is undefined for negative values other than EOF, and a plain char may be negative
  // for bytes above 127, hence the cast.
  for (auto& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string port = svc.origin.substr(svc.origin.rfind(':') + 1);
  if (host == "127.0.0.1:" + port || host == "localhost:" + port) return true;
  for (const auto& allowed : svc.options.allowedHosts)
    if (host == allowed) return true;
  return false;
}

// --- the form token ------------------------------------------------------------
// Each browser gets a random form session in a cookie; a form's token is the
// session signed with this run's key, so a token taken from one session is
// worth nothing in another, and nothing is kept on the server.

constexpr const char* kFormCookie = "quorvel_form";

// Returns the session from the Cookie header, or an empty string when there is none in the
// expected form: exactly 64 lowercase hex digits, the length of the 32 random bytes pageFormToken
// writes, then a semicolon or the end of the header. A value of another shape counts as no
// session.
std::string formSessionOf(const httplib::Request& req) {
  static const std::regex sessionPattern(std::string(kFormCookie) + "=([0-9a-f]{64})(;|$)");
  std::smatch match;
  const std::string cookies = req.get_header_value("Cookie");
  if (!std::regex_search(cookies, match, sessionPattern)) return {};
  return match[1].str();
}

// `purpose` binds a token to one kind of form, or to one page of it.
std::string formToken(const Service& svc, const std::string& session, std::string_view purpose) {
  // The token is computed from its parts alone, so a check just computes it again. A purpose may
  // hold colons itself, but the session is hex without any, so the last colon always marks where
  // the session begins.
  return toHex(hmacSha256(svc.formKey, std::string(purpose) + ":" + session));
}

// Shared by the social and subscription forms, so one token per page serves all the forms on it.
// The Google sign-in uses its own purpose instead.
constexpr std::string_view kWebForms = "web-form";

// The form token for a page, starting a form session when the browser has none.
std::string pageFormToken(const Service& svc, const httplib::Request& req, httplib::Response& res,
                          std::string_view purpose = kWebForms) {
  // A session the browser already has is kept, so forms open in other tabs stay valid. A new one
  // is signed directly from the local variable, because the request at hand does not carry the
  // cookie yet.
  std::string session = formSessionOf(req);
  if (session.empty()) {
    session = toHex(randomBytes(32));
    // Path=/ makes the cookie reach both the sign-in pages under the API prefix and pages such as
    // /social/. SameSite=Strict keeps the browser from sending it with requests started by another
    // site. With no Max-Age or Expires, it lasts for the browser session.
    res.set_header("Set-Cookie", std::string(kFormCookie) + "=" + session + "; Path=/; HttpOnly; SameSite=Strict");
  }
  return formToken(svc, session, purpose);
}

// The token is hex from toHex, so it needs no escaping inside the attribute.
std::string tokenField(const std::string& token) {
  return "<input type=\"hidden\" name=\"form_token\" value=\"" + token + "\">";
}

bool formTokenOk(const Service& svc, const httplib::Request& req, httplib::Response& res,
                 std::string_view purpose = kWebForms) {
  // False means the 403 page is already written and the caller must return. `purpose` must equal
  // the one the page's token was made with. A request without a session is refused before anything
  // is compared, and the comparison takes constant time so that its duration does not tell how
  // much of a token was right.
  const std::string session = formSessionOf(req);
  if (!session.empty() && constantTimeEqual(req.get_param_value("form_token"), formToken(svc, session, purpose)))
    return true;
  writePage(res, 403, "Quorvel", "<h1>Form expired</h1><p>Reload the page and try again.</p>");
  return false;
}

// --- Google sign-in ----------------------------------------------------------------
// Stands in for Google's own sign-in: the person confirms a demo account with
// its password (and its authenticator code, when it has a second factor), and
// only then is the browser sent back to the program's loopback listener with
// the session's tokens and the flow's state, as the real service does.

struct Loopback {
  // Filled only by loopbackParams, which lets digits through for the port and letters, digits, "_"
  // and "-" for the state. The code below relies on that when it puts both into HTML and URLs
  // without escaping.
  std::string port, state;
};

// The loopback address the browser goes back to: a port the program may
// listen on, and a state of URL-safe characters only.
std::optional<Loopback> loopbackParams(const httplib::Request& req) {
  // At most five digits, so the std::stoi below cannot overflow or throw.
  static const std::regex portPattern(R"(\d{4,5})");
  static const std::regex statePattern(R"([A-Za-z0-9_-]{16,128})");
  const std::string port = req.get_param_value("port"), state = req.get_param_value("state");
  if (!std::regex_match(port, portPattern) || !std::regex_match(state, statePattern)) return std::nullopt;
  const int number = std::stoi(port);
  // The pattern alone is too wide: "0080" and "70000" both match it, and both are refused here as
  // 80 and 70000. Ports under 1024 are the system's reserved range.
  if (number < 1024 || number > 65535) return std::nullopt;
  return Loopback{port, state};
}

// The program's callback with `query` (already URL-encoded) and the flow's
// state last, in the order the real service writes them.
std::string callbackUrl(const Loopback& lb, const std::string& query) {
  return "http://127.0.0.1:" + lb.port + "/callback?" + query + "&state=" + lb.state;
}

// Sets `lb` in both cases. On false it holds a value the caller may dereference; on true it is
// empty and the 400 page is already written.
bool badLoopback(const httplib::Request& req, httplib::Response& res, std::optional<Loopback>& lb) {
  lb = loopbackParams(req);
  if (lb) return false;
  writePage(res, 400, "Quorvel - Sign-in error",
            "<h1>This sign-in link is not valid</h1><p>Start the Google sign-in again from the desktop app.</p>");
  return true;
}

// A form token good for this one sign-in page: its port and state are part of it.
std::string googlePurpose(const Loopback& lb) { return "google-sign-in:" + lb.port + ":" + lb.state; }

// What a refused try carries back into the page. The password and the code are left out, so they
// have to be typed again.
struct GoogleForm {
  std::string email;
  std::string message;  // why the last try was refused; empty at first
};

void googleSignInPage(Service& svc, const httplib::Request& req, httplib::Response& res, int status,
                      const Loopback& lb, const GoogleForm& form) {
  // The token is tied to this port and state, and the form sends both back as hidden fields, so
  // googleContinue can rebuild the same purpose. If either field changed on the way, the token
  // would no longer match.
  const std::string token = pageFormToken(svc, req, res, googlePurpose(lb));
  std::string accounts;
  // These are only suggestions for the email field: an account beyond the first twenty can still
  // be typed in.
  auto st = svc.db.query("SELECT email FROM users ORDER BY id LIMIT 20");
  while (st.step()) accounts += "<option value=\"" + escape(st.text(0)) + "\"></option>";
  const std::string hidden = "<input type=\"hidden\" name=\"port\" value=\"" + lb.port + "\">"
                             "<input type=\"hidden\" name=\"state\" value=\"" + lb.state + "\">";
  // The form's POST ends in a redirect to the loopback listener, so that origin is passed as the
  // form target; otherwise browsers that apply form-action to redirects would block the way back.
  // The length limits on email and password repeat those in confirmedAccount, and seven characters
  // for the code leave room for one space, as in "123 456".
  writePage(res, status, "Sign in with Google - Quorvel",
            "<h1>Sign in with Google</h1>"
            "<p>Choose the account to sign in to Quorvel Desktop with, and confirm it.</p>" +
                (form.message.empty() ? "" : "<p class=\"error\" role=\"alert\">" + escape(form.message) + "</p>") +
                "<form class=\"stack\" method=\"post\" action=\"" + std::string(kApiPrefix) +
                "/auth/desktop/google/continue/\">" + tokenField(token) + hidden +
                "<label for=\"google-email\">Email</label>"
                "<input id=\"google-email\" type=\"email\" name=\"email\" list=\"google-accounts\" required "
                "autocomplete=\"username\" maxlength=\"254\" value=\"" + escape(form.email) + "\">"
                "<datalist id=\"google-accounts\">" + accounts + "</datalist>"
                "<label for=\"google-password\">Password</label>"
                "<input id=\"google-password\" type=\"password\" name=\"password\" required "
                "autocomplete=\"current-password\" maxlength=\"1024\">"
                "<label for=\"google-code\">Authenticator code</label>"
                "<input id=\"google-code\" name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" "
                "maxlength=\"7\" aria-describedby=\"google-code-hint\">"
                "<p id=\"google-code-hint\" class=\"muted\">Only for accounts with a second factor.</p>"
                "<p class=\"actions\"><button>Continue</button> "
                "<a class=\"button secondary\" href=\"" +
                escape(callbackUrl(lb, "error=access_denied")) + "\">Cancel</a></p></form>"
                "<p class=\"muted\">Demo sign-in: this local service stands in for Google.</p>",
            "http://127.0.0.1:" + lb.port);
}

void googleStart(Service& svc, const httplib::Request& req, httplib::Response& res) {
  std::optional<Loopback> lb;
  if (badLoopback(req, res, lb)) return;
  // The first showing has neither an email nor a message. Refused tries come back to the same page
  // through confirmedAccount with another status.
  googleSignInPage(svc, req, res, 200, *lb, {});
}

// The account that the form names, once its password (and second factor) are
// right; otherwise the page again with the reason, and the email kept.
std::optional<int64_t> confirmedAccount(Service& svc, const httplib::Request& req, httplib::Response& res,
                                        const Loopback& lb) {
  const std::string email = req.get_param_value("email"), password = req.get_param_value("password");
  // Codes are often shown in two groups, so spaces are dropped: "123 456" becomes "123456".
  std::string code;
  for (char c : req.get_param_value("code"))
    if (c != ' ') code.push_back(c);
  // Writes the page and yields the empty result in one step, so an empty return from this function
  // means the answer is already complete. The email is cut to the 254 bytes the field takes.
  auto again = [&](int status, std::string message) {
    googleSignInPage(svc, req, res, status, lb, {email.substr(0, 254), std::move(message)});
    return std::nullopt;
  };
  if (email.empty() || password.empty()) return again(400, "Enter the account's email and password.");
  // Oversized input is turned away before the throttle and the password check see it, and does not
  // count as a failed try.
  if (email.size() > 254 || password.size() > 1024) return again(400, "Invalid email or password.");

  // The throttle and the password check both get this key rather than the typed text, so they
  // speak of the same account.
  const std::string account = accountKey(email);
  const std::string& address = req.remote_addr;
  auto& throttle = signInThrottle();
  // Asked before the password is looked at, so during a lock even the right password is refused.
  // The wait is in seconds, as Retry-After expects.
  if (const int64_t wait = throttle.lockedFor(svc.options, account, address); wait > 0) {
    res.set_header("Retry-After", std::to_string(wait));
    // Rounds up to whole minutes: 60 seconds give (60 + 59) / 60 = 1 minute, and 61 give 120 / 60
    // = 2 minutes.
    return again(429, "Too many failed sign-in attempts. Try again in " + std::to_string((wait + 59) / 60) +
                          (wait > 60 ? " minutes." : " minute."));
  }
  const auto user = checkPassword(svc.db, account, password);
  // An unknown account and a wrong password end in the same message, so the page does not tell
  // which it was.
  if (!user) {
    throttle.failed(svc.options, account, address);
    return again(400, "Invalid email or password.");
  }
  // Reached only with the right password, so the page asks for a code only when the password is
  // already proven. A refused code counts as a failed try just like a wrong password, also when
  // the field was left empty.
  if (hasSecondFactor(svc.db, *user) && !acceptSecondFactorCode(svc.db, *user, code)) {
    throttle.failed(svc.options, account, address);
    return again(400, code.empty() ? "Enter the 6-digit code from your authenticator app."
                                   : "Invalid verification code.");
  }
  // Reported only after both factors pass. Doing it right after the password would count a try as
  // a success while its code is still wrong.
  throttle.succeeded(account, address);
  return user;
}

void googleContinue(Service& svc, const httplib::Request& req, httplib::Response& res) {
  std::optional<Loopback> lb;
  // The order matters: the loopback check fills `lb`, and the short circuit keeps `*lb` from being
  // read when that check failed. Either check has written its own error page when it stops the
  // request.
  if (badLoopback(req, res, lb) || !formTokenOk(svc, req, res, googlePurpose(*lb))) return;
  const auto user = confirmedAccount(svc, req, res, *lb);
  // confirmedAccount has already shown the sign-in page again, with the reason.
  if (!user) return;
  const TokenPair pair = startSession(svc, *user);
  // callbackUrl expects an encoded query, so each token is encoded here. The browser ends up at
  // the listener with access, refresh and state, in that order.
  redirect(res, callbackUrl(*lb, "access=" + urlEncode(pair.access) + "&refresh=" + urlEncode(pair.refresh)));
}

// Only the form's POST signs in; a link to this address does nothing.
void googleContinueLink(Service&, const httplib::Request&, httplib::Response& res) {
  // HTTP requires a 405 answer to name the methods that are allowed.
  res.set_header("Allow", "POST");
  writePage(res, 405, "Quorvel - Sign-in error",
            "<h1>Sign in on the sign-in page</h1><p>Start the Google sign-in again from the desktop app.</p>");
}

// --- social accounts -------------------------------------------------------------

void socialPage(Service& svc, const httplib::Request& req, httplib::Response& res) {
  if (noDemoUser(svc.db, res)) return;
  // One token goes into the connect form and into the remove form of each account in the list.
  const std::string token = pageFormToken(svc, req, res);
  const DemoUser user = *demoUser(svc.db);
  std::string list;
  // The column list supplies the SELECT part and the `s` alias. Sorting by platform keeps the
  // accounts of one platform together, oldest id first.
  auto st = svc.db.query(std::string(kSocialColumns) + "WHERE s.user_id = ?1 ORDER BY s.platform, s.id", user.id);
  while (st.step()) {
    const Json a = socialAccountJson(svc, st);
    list += "<li><span><strong>" + escape(a["account_name"].get<std::string>()) + "</strong> " +
            "<span class=\"muted\">" + escape(a["platform_name"].get<std::string>()) + "</span>" +
            (a["is_default"].get<bool>() ? "<span class=\"pill\">Default</span>" : "") +
            (a["is_token_expired"].get<bool>() ? "<span class=\"pill\">Sign-in expired</span>" : "") +
            "</span><form class=\"inline\" method=\"post\" action=\"/social/remove/\">" + tokenField(token) +
            "<input type=\"hidden\" name=\"id\" value=\"" + std::to_string(a["id"].get<int64_t>()) +
            "\"><button class=\"danger\">Remove</button></form></li>";
  }
  std::string options;
  for (const auto& p : kPlatforms)
    options += "<option value=\"" + escape(p.id) + "\">" + escape(p.display) + "</option>";
  writePage(res, 200, "Connected accounts - Quorvel",
            "<h1>Connected accounts</h1><p>Signed in as " + escape(user.email) + " (demo).</p>" +
                (list.empty() ? "<p class=\"muted\">No accounts connected.</p>" : "<ul>" + list + "</ul>") +
                "<h2>Connect an account</h2>"
                "<form method=\"post\" action=\"/social/connect/\">" + tokenField(token) +
                "<select name=\"platform\">" + options + "</select> "
                "<input name=\"account_name\" placeholder=\"Account name (optional)\" maxlength=\"80\"> "
                "<button>Connect</button></form>"
                "<p class=\"muted\">Demo: connecting makes a stand-in account; nothing leaves this computer.</p>");
}

void socialConnect(Service& svc, const httplib::Request& req, httplib::Response& res) {
  // Both checks write their own answer, so the handler just stops. They come before the parameters
  // are used and before anything is written to the database.
  if (noDemoUser(svc.db, res) || !formTokenOk(svc, req, res)) return;
  const std::string platform = req.get_param_value("platform");
  const PlatformInfo* info = findPlatform(platform);
  std::string name = req.get_param_value("account_name");
  // A platform outside the known list gives a null `info`, which must be caught before
  // `info->display` is read below. The limit of 80 repeats the form's maxlength, which a request
  // not made by the form need not respect.
  if (!info || utf8Length(name) > 80) {
    writePage(res, 400, "Quorvel", "<h1>Cannot connect</h1><p>Choose one of the listed platforms.</p>"
                                   "<p><a href=\"/social/\">Back</a></p>");
    return;
  }
  const int64_t user = demoUser(svc.db)->id;
  // An empty name and one of spaces alone both find no other character, so both get the default
  // name.
  if (name.find_first_not_of(' ') == std::string::npos) name = "Demo " + std::string(info->display) + " account";
  // The count and the insert share one transaction, so the default flag is decided on the same
  // state of the table that the new row joins.
  Database::Transaction tx(svc.db);
  auto st = svc.db.query("SELECT COUNT(*) FROM social_accounts WHERE user_id = ?1 AND platform = ?2", user, platform);
  st.step();
  // The user's first account on a platform becomes its default; later ones are added without the
  // flag.
  const bool first = st.integer(0) == 0;
  // The account id is made up: six random bytes, written as twelve hex digits.
  svc.db.exec("INSERT INTO social_accounts (user_id, platform, account_name, account_id, is_default, created_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
              user, platform, name, toHex(randomBytes(6)), first, unixNow());
  tx.commit();
  redirect(res, "/social/");
}

void socialRemove(Service& svc, const httplib::Request& req, httplib::Response& res) {
  if (noDemoUser(svc.db, res) || !formTokenOk(svc, req, res)) return;
  const int64_t user = demoUser(svc.db)->id;
  // Up to 18 digits always fit a signed 64-bit number, whose largest value has 19, so std::stoll
  // cannot throw on what passes.
  static const std::regex idPattern(R"(\d{1,18})");
  const std::string id = req.get_param_value("id");
  if (!std::regex_match(id, idPattern)) {
    writePage(res, 400, "Quorvel", "<h1>No such account</h1><p><a href=\"/social/\">Back</a></p>");
    return;
  }
  // The user_id condition confines the removal to the demo user's own accounts. An id that matches
  // no row deletes nothing and still leads back to the list, so sending the form twice does no
  // harm.
  svc.db.exec("DELETE FROM social_accounts WHERE id = ?1 AND user_id = ?2", std::stoll(id), user);
  redirect(res, "/social/");
}

// --- subscription ----------------------------------------------------------------

void subscriptionPage(Service& svc, const httplib::Request& req, httplib::Response& res) {
  if (noDemoUser(svc.db, res)) return;
  const std::string token = pageFormToken(svc, req, res);
  const DemoUser user = *demoUser(svc.db);
  std::string current = "free", periodEnd;
  {
    // The LEFT JOIN keeps a user who has no tier, and COALESCE then reports that user as on
    // "free". With an inner join the row would be missing altogether, and the period end with it.
    auto st = svc.db.query("SELECT COALESCE(t.slug, 'free'), u.period_end FROM users u "
                           "LEFT JOIN tiers t ON t.id = u.tier_id WHERE u.id = ?1",
                           user.id);
    if (st.step()) {
      current = st.text(0);
      // No period end becomes an empty string, which leaves the period line out of the page.
      periodEnd = timeOrNull(st, 1).value_or("");
    }
  }
  std::string list;
  auto st = svc.db.query("SELECT name, slug, monthly_credits FROM tiers ORDER BY position");
  while (st.step()) {
    const std::string name = st.text(0), slug = st.text(1);
    // The column is read as a real number and shown without its fraction.
    const std::string credits = std::to_string(int64_t(st.real(2)));
    // The current plan gets a pill in place of the button, so the page offers only a switch to a
    // different plan.
    list += "<li><span><strong>" + escape(name) + "</strong> <span class=\"muted\">" + credits +
            " credits a month</span>" + (slug == current ? "<span class=\"pill\">Current plan</span>" : "") +
            "</span>" +
            (slug == current ? std::string()
                             : "<form class=\"inline\" method=\"post\" action=\"/subscription/\">" + tokenField(token) +
                                   "<input type=\"hidden\" name=\"tier\" value=\"" + escape(slug) +
                                   "\"><button>Switch to " + escape(name) + "</button></form>") +
            "</li>";
  }
  // Ten characters are the length of a YYYY-MM-DD date, so the time of day is cut off.
  writePage(res, 200, "Subscription - Quorvel",
            "<h1>Subscription</h1><p>Signed in as " + escape(user.email) + " (demo).</p>" +
                (periodEnd.empty() ? "" : "<p>The current period ends " + escape(periodEnd.substr(0, 10)) + ".</p>") +
                "<ul>" + list + "</ul><p class=\"muted\">Demo: no payment is taken.</p>");
}

void subscriptionSwitch(Service& svc, const httplib::Request& req, httplib::Response& res) {
  if (noDemoUser(svc.db, res) || !formTokenOk(svc, req, res)) return;
  const int64_t user = demoUser(svc.db)->id;
  Database::Transaction tx(svc.db);
  // The form supplies only the slug. The tier's id and credits come from the table, so a request
  // cannot choose its own amount.
  auto st = svc.db.query("SELECT id, slug, monthly_credits FROM tiers WHERE slug = ?1", req.get_param_value("tier"));
  // Nothing has been written at this point, so returning without a commit loses nothing.
  if (!st.step()) {
    writePage(res, 400, "Quorvel", "<h1>No such plan</h1><p><a href=\"/subscription/\">Back</a></p>");
    return;
  }
  const bool paid = st.text(1) != "free";
  // A paid plan ends 30 * 86400 = 2,592,000 seconds from now, while "free" gets no end at all. MAX
  // only ever raises the balance: moving to a plan of 200 credits lifts a balance of 50 to 200 and
  // leaves one of 500 alone. A cancellation that was set is cleared by the same update.
  const int64_t now = unixNow();
  // A new plan starts a new period and tops the balance up to its monthly credits.
  svc.db.exec("UPDATE users SET tier_id = ?2, subscription_active = 1, period_end = ?3, cancel_at = NULL, "
              "credits = MAX(credits, ?4) WHERE id = ?1",
              user, st.integer(0), paid ? std::optional<int64_t>(now + 30 * 86400) : std::nullopt, st.real(2));
  tx.commit();
  redirect(res, "/subscription/");
}

// --- published posts -------------------------------------------------------------

void publishedPage(Service& svc, const httplib::Request& req, httplib::Response& res) {
  // Asks for neither the demo user nor a form token, since the page only reads. The status
  // condition makes a post that is not published look the same as one that does not exist.
  auto st = svc.db.query(
      std::string(kPostColumns) + "WHERE p.platform_publish_id = ?1 AND p.status = 'published'", req.matches[1].str());
  if (!st.step()) {
    writePage(res, 404, "Quorvel", "<h1>Post not found</h1>");
    return;
  }
  const Json post = postJson(svc, st);
  std::string media;
  // An empty address means a post without media. Otherwise the row's column 20 decides between a
  // video and an image; it is read by position, so a change to the order of kPostColumns has to be
  // carried over here.
  const std::string url = post["media_url"].get<std::string>();
  if (!url.empty())
    media = st.text(20) == "video"
                ? "<p><video controls preload=\"metadata\" src=\"" + escape(url) + "\"></video></p>"
                : "<p><img alt=\"\" src=\"" + escape(url) + "\"></p>";
  std::string tags;
  for (const auto& t : post["hashtags"]) tags += "#" + t.get<std::string>() + " ";
  // The page title is passed unescaped because writePage escapes it; the values in the body are
  // escaped here. The caption's pre-wrap style keeps the line breaks its writer typed.
  writePage(res, 200, post["platform_display"].get<std::string>() + " post - Quorvel",
            "<h1>" + escape(post["platform_display"].get<std::string>()) + " post</h1>"
            "<p class=\"muted\">Published " + escape(post["published_at"].get<std::string>()) +
                " (demo: this page stands in for the post on the platform)</p>" + media +
                (post["title"].get<std::string>().empty() ? "" : "<h2>" + escape(post["title"].get<std::string>()) + "</h2>") +
                "<p style=\"white-space:pre-wrap;color:#374151\">" + escape(post["caption"].get<std::string>()) +
                "</p><p style=\"color:#6366f1\">" + escape(tags) + "</p>");
}

void indexPage(Service&, const httplib::Request&, httplib::Response& res) {
  writePage(res, 200, "Quorvel content service",
            "<h1>Quorvel content service</h1><p>The local stand-in for the Quorvel service. The API lives under "
            "<code>/api/v1</code>.</p><p><a class=\"button secondary\" href=\"/social/\">Connected accounts</a> "
            "<a class=\"button secondary\" href=\"/subscription/\">Subscription</a></p>");
}

}  // namespace

// The handlers keep a reference to `svc`, so it must outlive the server.
void addWebRoutes(httplib::Server& server, Service& svc) {
  using Page = void (*)(Service&, const httplib::Request&, httplib::Response&);
  // Wraps a page function so that the host check runs before it. A route registered without this
  // wrapper would answer under other host names as well.
  auto bind = [&svc](Page page) {
    return [&svc, page](const httplib::Request& req, httplib::Response& res) {
      if (hostAllowed(svc, req)) return page(svc, req, res);
      // Status 421 means the request reached a server that does not answer for the host it names.
      writePage(res, 421, "Quorvel", "<h1>Wrong address</h1><p>Open this page at 127.0.0.1 or localhost.</p>");
    };
  };
  const std::string google = std::string(kApiPrefix) + "/auth/desktop/google/";
  server.Get(google + "start/", bind(googleStart));
  server.Post(google + "continue/", bind(googleContinue));
  // The same address also takes GET, so a person who opens or reloads it in the browser gets an
  // explanation instead of a bare error.
  server.Get(google + "continue/", bind(googleContinueLink));
  server.Get("/", bind(indexPage));
  server.Get("/social/", bind(socialPage));
  server.Post("/social/connect/", bind(socialConnect));
  server.Post("/social/remove/", bind(socialRemove));
  server.Get("/subscription/", bind(subscriptionPage));
  server.Post("/subscription/", bind(subscriptionSwitch));
  // The captured 16 hex digits are what publishedPage reads as matches[1]; an address of another
  // shape does not reach it.
  server.Get(R"(/published/([0-9a-f]{16})/)", bind(publishedPage));
}

}  // namespace quorvel::service
