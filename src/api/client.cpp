#include "api/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <vector>

#include "common/json_input.hpp"

namespace quorvel::api {

namespace {

constexpr long kRequestTimeoutMs = 30'000;
// No answer of the service comes near this; a larger one is refused as it
// arrives instead of being held whole in memory.
constexpr std::size_t kAnswerLimit = std::size_t{32} << 20;
constexpr const char* kAnswerTooLarge = "answer larger than 32 MiB";

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct AnswerSink {
  std::string body;
  bool overflowed = false;
};

// Taking fewer bytes than offered makes libcurl end the transfer at once.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<AnswerSink*>(out);
  const size_t n = size * count;
  if (n > kAnswerLimit - sink->body.size()) {
    sink->overflowed = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

struct HeaderList {
  curl_slist* list = nullptr;
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
  ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

// One HTTP set-up for every request. libcurl handles are not shareable
// between threads, so requests borrow an idle handle from a pool; a handle
// keeps its connections open between requests, so calls reuse them
// (keep-alive) instead of a new TCP/TLS handshake each time.
class Transport {
 public:
  struct Response {
    long status = 0;
    std::string body;
    bool tooLarge = false;  // the read stopped at kAnswerLimit; `body` is empty
  };

  ~Transport() {
    for (CURL* h : idle_) curl_easy_cleanup(h);
  }

  Result<Response> send(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                        const std::optional<std::string>& body) {
    CURL* h = borrow();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // An answer that declares a larger length is refused before its body.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kAnswerLimit));
    if (method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    } else if (method == "POST") {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    }
    HeaderList list;
    for (const auto& line : headers) list.add(line);
    // Only the headers asked for: no default Accept, no Expect handshake.
    list.add("Accept:");
    list.add("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.list);

    Response response;
    AnswerSink sink;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    giveBack(h);
    if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && sink.overflowed)) {
      response.tooLarge = true;
      return response;
    }
    response.body = std::move(sink.body);
    if (code != CURLE_OK) {
      std::string cause = errbuf[0] ? errbuf : curl_easy_strerror(code);
      return fail(method + " \"" + url + "\": " + cause);
    }
    return response;
  }

 private:
  CURL* borrow() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        curl_easy_reset(h);  // keeps the handle's open connections
        return h;
      }
    }
    static CurlGlobal global;
    return curl_easy_init();
  }

  void giveBack(CURL* h) {
    std::lock_guard lock(mu_);
    idle_.push_back(h);
  }

  std::mutex mu_;
  std::vector<CURL*> idle_;
};

Client::Client(std::string baseURL) : baseURL_(std::move(baseURL)), httpClient_(std::make_unique<Transport>()) {}
Client::~Client() = default;

void Client::SetTokens(std::string access, std::string refresh) {
  std::unique_lock lock(mu_);
  accessToken_ = std::move(access);
  refreshToken_ = std::move(refresh);
  ++session_;
}

std::pair<std::string, std::string> Client::GetTokens() const {
  std::shared_lock lock(mu_);
  return {accessToken_, refreshToken_};
}

void Client::SetActiveBrand(std::int64_t id) {
  std::unique_lock lock(mu_);
  activeBrand_ = id;
}

std::int64_t Client::GetActiveBrand() const {
  std::shared_lock lock(mu_);
  return activeBrand_;
}

bool Client::IsAuthenticated() const {
  std::shared_lock lock(mu_);
  return !accessToken_.empty();
}

void Client::ClearTokens() {
  std::unique_lock lock(mu_);
  accessToken_.clear();
  refreshToken_.clear();
  activeBrand_ = 0;
  ++session_;
}

Status Client::doRequestWithRetry(const char* method, const std::string& path, const std::optional<Json>& body,
                                  const std::function<Result<void>(std::string_view)>& decode, int depth) {
  std::optional<std::string> payload;
  if (body) {
    try {
      payload = body->dump();
    } catch (const Json::exception& e) {
      return {0, Error{std::string("failed to marshal request body: ") + e.what()}};
    }
  }

  std::vector<std::string> headers{"Content-Type: application/json", "Accept: application/json"};
  std::string sentToken;
  {
    std::shared_lock lock(mu_);
    sentToken = accessToken_;
    if (!accessToken_.empty()) headers.push_back("Authorization: Bearer " + accessToken_);
    if (activeBrand_ > 0) headers.push_back("X-Brand-Id: " + std::to_string(activeBrand_));
  }

  auto sent = httpClient_->send(method, baseURL_ + path, headers, payload);
  if (!sent) return {0, Error{"request failed: " + sent.error().message}};
  const auto& response = *sent;

  if (response.status == 401 && depth <= 0 && IsAuthenticated()) {
    switch (tryRefreshToken(sentToken)) {
      case Refresh::Done: return doRequestWithRetry(method, path, body, decode, depth + 1);
      case Refresh::Failed:
        if (onLogout_) onLogout_();
        break;
      case Refresh::Gone: break;  // signed out meanwhile: nothing more to tell
    }
    return {401, Error{"session expired, please log in again"}};
  }

  if (response.tooLarge) return {response.status, Error{std::string("failed to read response: ") + kAnswerTooLarge}};

  if (response.status < 400) {
    if (decode && !response.body.empty()) {
      if (auto decoded = decode(response.body); !decoded)
        return {response.status, wrap("failed to parse response", decoded.error()).error()};
    }
    return {response.status, std::nullopt};
  }

  // A failure body nested too deep is no JSON object either: its text is shown.
  const Json failure = parseJson(response.body).value_or(Json());
  if (failure.is_object()) {
    if (auto it = failure.find("detail"); it != failure.end()) return {response.status, Error{textForm(*it)}};
    if (auto it = failure.find("error"); it != failure.end()) return {response.status, Error{textForm(*it)}};
  }
  return {response.status, Error{"API error: " + response.body}};
}

Client::Refresh Client::tryRefreshToken(const std::string& rejected) {
  // One refresh at a time. Calls refused together wait here for the first
  // refresh and then retry with its token: a refresh token may be good for
  // one use only, so a second refresh with it could end the session.
  std::lock_guard single(refreshMu_);
  std::string refresh;
  std::uint64_t session = 0;
  {
    std::shared_lock lock(mu_);
    if (accessToken_.empty()) return Refresh::Gone;
    if (accessToken_ != rejected) return Refresh::Done;
    refresh = refreshToken_;
    session = session_;
  }

  std::optional<TokenRefreshResponse> answer;
  if (!refresh.empty()) {
    const std::string body = toJson(TokenRefreshRequest{refresh}).dump();
    auto sent = httpClient_->send("POST", baseURL_ + "/auth/token/refresh/", {"Content-Type: application/json"}, body);
    if (sent && sent->status == 200 && !sent->tooLarge) {
      TokenRefreshResponse read;
      const auto value = parseJson(sent->body);
      if (value && fromJson(*value, read)) answer = std::move(read);
    }
  }

  std::string access;
  {
    std::unique_lock lock(mu_);
    // A sign-in or sign-out while the refresh ran has the last word: its
    // tokens are not replaced, and a failure here does not end it.
    if (session_ != session) return accessToken_.empty() ? Refresh::Gone : Refresh::Done;
    if (!answer) {
      // The session is over: drop the tokens too, so no stale bearer is sent
      // with later requests.
      accessToken_.clear();
      refreshToken_.clear();
      activeBrand_ = 0;
      ++session_;
      return Refresh::Failed;
    }
    const bool changed = answer->Access != accessToken_ || (!answer->Refresh.empty() && answer->Refresh != refresh);
    accessToken_ = answer->Access;
    if (!answer->Refresh.empty()) refreshToken_ = answer->Refresh;
    if (!changed || !onTokensRefreshed_) return Refresh::Done;
    access = accessToken_;
    refresh = refreshToken_;
  }
  // Still one refresh at a time, so the owner sees the pairs in order.
  onTokensRefreshed_(access, refresh);
  return Refresh::Done;
}

namespace {

// Numbers read from an error body are doubles; they are written in their
// shortest form, with an exponent only when very large or small.
std::string numberText(double value) {
  if (std::isnan(value) || std::isinf(value)) return value > 0 ? "+Inf" : value < 0 ? "-Inf" : "NaN";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string scientific(buf, sci.ptr);
  const auto e = scientific.find('e');
  const int exponent = std::stoi(scientific.substr(e + 1));
  if (exponent < -4 || exponent >= 21) {
    // Two exponent digits at least: 1e+21, 1e-05.
    std::string mantissa = scientific.substr(0, e);
    char sign = exponent < 0 ? '-' : '+';
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2) digits = "0" + digits;
    return mantissa + "e" + sign + digits;
  }
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

}  // namespace

std::string textForm(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return numberText(value.get<double>());
    default: return dumpLenient(value);
  }
}

}  // namespace quorvel::api
