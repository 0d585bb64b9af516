/*
 * Wraps each route's handler in the common request steps and turns its outcome into an HTTP
 * answer. The verb methods register a handler through wrap, which builds a Call per request and
 * fills it in order: token, then brand, then JSON body. The first step that fails ends the request
 * with a Problem, which writeProblem sends as JSON. Handlers then use the field and query readers,
 * whose failures are Problems too and can be returned as they are.
 */
#include "api.hpp"

#include <charconv>

#include "accounts.hpp"

namespace quorvel::service {

namespace {

// A header of just the scheme counts as no token, so a returned token has at least one character.
std::optional<std::string> bearerToken(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  if (header.size() <= kScheme.size() || header.compare(0, kScheme.size(), kScheme) != 0)
    return std::nullopt;
  return header.substr(kScheme.size());
}

}  // namespace

// With limit 2, "[[1]]" passes and "[[[" is refused at its third bracket. Bracket kinds are not
// matched and stray closers are ignored, because malformed text is left for the parser to refuse.
bool nestsDeeperThan(std::string_view text, size_t limit) {
  // Counts brackets outside strings without building anything, so that no
  // body can drive the recursive parser past the stack.
  size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<Json> parseJsonBody(std::string_view text) {
  // This must come before the parse, which recurses once it has started.
  if (nestsDeeperThan(text, kMaxJsonDepth))
    return fail(400, "The request body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels.");
  // With exceptions switched off, bad syntax comes back as a discarded value, tested next.
  Json body = Json::parse(text, nullptr, false);
  if (body.is_discarded()) return fail(400, "The request body is not valid JSON.");
  return body;
}

void writeJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // The replace handler writes invalid UTF-8 as the replacement character; the default handler
  // would throw while the answer is being built.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void writeProblem(httplib::Response& res, const Problem& problem) {
  // The headers depend on the problem alone, so a handler that returns a 401 or sets retryAfter
  // gets them without further work.
  if (problem.status == 401) res.set_header("WWW-Authenticate", "Bearer");
  if (problem.retryAfter > 0) res.set_header("Retry-After", std::to_string(problem.retryAfter));
  writeJson(res, problem.status, Json{{"detail", problem.detail}});
}

// The returned lambda captures this, so the Api must outlive the server's use of its routes. Call
// is local to each request, but the handler object is shared by all requests on its route.
httplib::Server::Handler Api::wrap(Scope scope, Handler handler, bool readsBody) {
  return [this, scope, handler = std::move(handler), readsBody](const httplib::Request& req,
                                                                  httplib::Response& res) {
    Call call{req, svc_};
    auto run = [&]() -> Result<Reply> {
      // A request without a live token stops here, before its body is parsed or its brand looked
      // up.
      if (scope != Scope::Public) {
        const auto token = bearerToken(req);
        if (!token) return fail(401, "Authentication credentials were not provided.");
        const auto grant = checkAccessToken(svc_.db, *token);
        if (!grant) return fail(401, "Token is invalid or expired.");
        call.user = grant->user;
        call.session = grant->session;
      }
      if (scope == Scope::Brand) {
        std::optional<std::string> header;
        // The header's presence is kept apart from its value: a missing one falls back to the
        // user's brand, while an empty one is refused by resolveBrand.
        if (req.has_header("X-Brand-Id")) header = req.get_header_value("X-Brand-Id");
        const auto brand = resolveBrand(svc_.db, call.user, header);
        if (!brand) return std::unexpected(brand.error());
        call.brand = *brand;
      }
      // An empty body is let through and leaves call.body as an empty object, so the readers
      // report required fields as missing instead of the parse failing.
      if (readsBody && !req.body.empty()) {
        auto body = parseJsonBody(req.body);
        if (!body) return std::unexpected(body.error());
        call.body = std::move(*body);
        if (!call.body.is_object()) return fail(400, "The request body must be a JSON object.");
      }
      return handler(call);
    };
    auto result = run();
    if (!result) return writeProblem(res, result.error());
    // Checked first, so an empty reply sends neither text nor body even if one is set.
    if (result->empty) {
      res.status = result->status;
      return;
    }
    if (result->text) {
      res.status = result->status;
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::move(*result->text), "application/json");
      return;
    }
    writeJson(res, result->status, result->body);
  };
}

void Api::get(const std::string& path, Scope scope, Handler handler) {
  server_.Get(kApiPrefix + path, wrap(scope, std::move(handler), false));
}
void Api::post(const std::string& path, Scope scope, Handler handler) {
  server_.Post(kApiPrefix + path, wrap(scope, std::move(handler), true));
}
void Api::patch(const std::string& path, Scope scope, Handler handler) {
  server_.Patch(kApiPrefix + path, wrap(scope, std::move(handler), true));
}
void Api::del(const std::string& path, Scope scope, Handler handler) {
  server_.Delete(kApiPrefix + path, wrap(scope, std::move(handler), false));
}

// The value has two layers: the outer one holds a Problem for a wrong type, the inner one is empty
// when the field is missing or null.
Result<int64_t> requireInt(const Json& body, const char* key) {
  const auto value = optionalInt(body, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return fail(400, std::string(key) + " is required.");
  return **value;
}

Result<std::optional<int64_t>> optionalInt(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) return fail(400, std::string(key) + " is out of range.");
  return fail(400, std::string(key) + " must be an integer.");
}

Result<std::string> requireText(const Json& body, const char* key, size_t maxLength) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fail(400, std::string(key) + " is required.");
  auto text = optionalText(body, key, maxLength);
  // A failure from optionalText skips this test and is returned unchanged. Missing was handled
  // earlier because optionalText would report it as an empty string.
  if (text && text->empty()) return fail(400, std::string(key) + " must not be empty.");
  return text;
}

// Missing and null both give an empty string, so a caller cannot tell them from "".
Result<std::string> optionalText(const Json& body, const char* key, size_t maxLength) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) return fail(400, std::string(key) + " must be text.");
  std::string text = it->get<std::string>();
  if (text.size() > maxLength)
    return fail(400, std::string(key) + " is longer than " + std::to_string(maxLength) +
                         " characters.");
  return text;
}

// The fallback replaces a missing or null field, not one of the wrong type: "true" in quotes or 1
// gives a 400.
Result<bool> optionalBool(const Json& body, const char* key, bool fallback) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return fail(400, std::string(key) + " must be true or false.");
  return it->get<bool>();
}

Result<std::optional<int64_t>> queryInt(const httplib::Request& req, const char* name,
                                        int64_t min, int64_t max) {
  if (!req.has_param(name)) return std::nullopt;
  const std::string text = req.get_param_value(name);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over, an empty value, a number too large for int64_t and one outside the limits
  // share one answer. With limits 1 to 100, "100" passes while "101", "5x" and "+5" fail.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < min ||
      value > max)
    return fail(400, std::string(name) + " must be a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ".");
  return value;
}

// A parameter given without a value yields an empty string, not nullopt.
std::optional<std::string> queryText(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

// Works byte by byte, so "a b/é" in UTF-8 becomes "a%20b%2F%C3%A9". The loop variable is unsigned
// because a negative char would make c >> 4 a negative index into kHex.
std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace quorvel::service
