// The browser's return to the sign-in listener: the input is the query of
// GET /callback, sent over loopback to a real flow's listener. "STATE" in the
// input stands for the flow's own state, so that matching states are reached.
// A flow that reports success must carry an access token.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "oauth/server.hpp"

namespace {

using namespace std::chrono_literals;

// Bytes a request line cannot carry as they are go percent-encoded; the
// listener decodes them again, so every byte still reaches the parser.
std::string requestTarget(std::string_view input, const std::string& state) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string query;
  for (unsigned char c : input) {
    if (c <= 0x20 || c >= 0x7f || c == '#') {
      query += '%';
      query += hex[c >> 4];
      query += hex[c & 15];
    } else {
      query += static_cast<char>(c);
    }
  }
  for (auto at = query.find("STATE"); at != std::string::npos; at = query.find("STATE", at + state.size()))
    query.replace(at, 5, state);
  return "/callback?" + query;
}

// The value of `name` in the start URL's query.
std::string startParameter(const std::string& url, const std::string& name) {
  const auto at = url.find(name + "=");
  if (at == std::string::npos) return {};
  const auto begin = at + name.size() + 1;
  return url.substr(begin, url.find('&', begin) - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quorvel::oauth::OAuthFlows flows;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  quorvel::oauth::FlowOptions options;
  options.wait = 10s;
  options.openBrowser = [](const std::string&) -> quorvel::Result<void> { return {}; };
  options.onWaiting = [&](const std::string& startURL) {
    httplib::Client browser("127.0.0.1", std::stoi(startParameter(startURL, "port")));
    browser.set_url_encode(false);
    browser.set_keep_alive(false);
    (void)browser.Get(requestTarget(input, startParameter(startURL, "state")));
    // Whatever the listener made of it, the flow ends now.
    flows.CancelActiveFlow();
  };
  // The flow never reaches the service itself: the base URL only names the
  // start page, which nobody opens here.
  const auto result = flows.StartOAuthFlow("http://127.0.0.1:9/api/v1", options);
  if (result && result->AccessToken.empty()) std::abort();
  return 0;
}
