#pragma once
// Where the page lives and what may leave it. The page is served under its
// own scheme with a named host, app://localhost/, which is also the origin
// the web view keeps the page's storage under: never change it. Origins are
// compared exactly after parsing; a prefix test would let
// app://localhost.evil.test in.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kStartURL = "app://localhost/";

// True for URLs of the app's own origin: scheme "app", host "localhost", no
// port and no user information.
bool isAppURL(std::string_view uri);

// The decoded path of an app URL ("/" or "/assets/index.js"); nothing for any
// other URL.
std::optional<std::string> appPathOf(std::string_view uri);

// True for http and https URLs with a host: the only ones the app hands to
// the system browser.
bool isWebURL(std::string_view uri);

}  // namespace quorvel::shell
