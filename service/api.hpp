// The JSON API's plumbing: routes under /api/v1, authentication, the brand
// header, request bodies and query parameters, and failure answers of the
// form {"detail": "..."}. Handlers return their answer or a Problem.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "service.hpp"

namespace quorvel::service {

using Json = nlohmann::ordered_json;

struct Problem {
  int status = 400;
  std::string detail;
  int64_t retryAfter = 0;  // seconds, sent as Retry-After when set
};

template <class T>
using Result = std::expected<T, Problem>;

inline std::unexpected<Problem> fail(int status, std::string detail) {
  return std::unexpected(Problem{status, std::move(detail)});
}

struct Reply {
  int status = 200;
  Json body;
  bool empty = false;
  // The body already written as JSON text, in place of `body`.
  std::optional<std::string> text = std::nullopt;

  static Reply noContent() { return {204, nullptr, true}; }
};

// Matches a decimal id in a route pattern, short enough never to overflow.
inline constexpr const char* kId = R"((\d{1,18}))";

// One request as a handler sees it.
struct Call {
  const httplib::Request& req;
  Service& svc;
  int64_t user = 0;     // signed-in user (Scope::User and Scope::Brand)
  int64_t session = 0;  // the sign-in the access token belongs to
  int64_t brand = 0;    // the brand worked on (Scope::Brand)
  Json body = Json::object();

  // The id captured by the route's n-th group.
  int64_t id(size_t n = 1) const { return std::stoll(req.matches[n].str()); }
};

enum class Scope {
  Public,  // no token needed
  User,    // a valid access token
  Brand,   // a valid access token and a brand of the user's
};

using Handler = std::function<Result<Reply>(Call&)>;

class Api {
 public:
  Api(httplib::Server& server, Service& svc) : server_(server), svc_(svc) {}

  void get(const std::string& path, Scope scope, Handler handler);
  void post(const std::string& path, Scope scope, Handler handler);
  void patch(const std::string& path, Scope scope, Handler handler);
  void del(const std::string& path, Scope scope, Handler handler);

 private:
  httplib::Server::Handler wrap(Scope scope, Handler handler, bool readsBody);

  httplib::Server& server_;
  Service& svc_;
};

inline constexpr const char* kApiPrefix = "/api/v1";
inline constexpr size_t kMaxJsonBody = 1 << 20;
inline constexpr size_t kMaxJsonDepth = 64;

// Whether arrays and objects in this JSON text nest deeper than limit.
bool nestsDeeperThan(std::string_view text, size_t limit);
// Parses a request body, refusing one that nests deeper than kMaxJsonDepth.
Result<Json> parseJsonBody(std::string_view text);

void writeJson(httplib::Response& res, int status, const Json& body);
void writeProblem(httplib::Response& res, const Problem& problem);

// Body fields. Missing and null count alike.
Result<int64_t> requireInt(const Json& body, const char* key);
Result<std::optional<int64_t>> optionalInt(const Json& body, const char* key);
Result<std::string> requireText(const Json& body, const char* key, size_t maxLength);
Result<std::string> optionalText(const Json& body, const char* key, size_t maxLength);
Result<bool> optionalBool(const Json& body, const char* key, bool fallback);

// Query parameters: absent gives nullopt, malformed a 400.
Result<std::optional<int64_t>> queryInt(const httplib::Request& req, const char* name, int64_t min,
                                        int64_t max);
std::optional<std::string> queryText(const httplib::Request& req, const char* name);

std::string urlEncode(std::string_view text);

}  // namespace quorvel::service
