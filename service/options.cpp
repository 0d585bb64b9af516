/*
 * Turns the command line into an Options value, or into the text to print when it cannot.
 * parseOptions walks the arguments once in flag and value pairs, checks each value as it meets it
 * and stops at the first error, so a caller gets either a complete Options or none. Numeric flags
 * share number, which does both the parsing and the range check. The demo credentials start from
 * the seed's constants, and the other defaults come from the struct itself.
 */
#include "options.hpp"

#include <cctype>
#include <charconv>
#include <string_view>

#include "crypto.hpp"
#include "seed.hpp"

namespace quorvel::service {

namespace {

// Both bounds are inclusive, and the flag's name is passed in only to word the error.
std::expected<int64_t, std::string> number(std::string_view flag, std::string_view text,
                                           int64_t min, int64_t max) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not part of the number, so comparing end with
  // the end of the text refuses trailing text: "80x" parses as 80 but leaves end on the x. Empty
  // text, a leading space or plus sign, and values beyond 64 bits are refused too.
  if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max)
    return std::unexpected(std::string(flag) + " needs a whole number from " +
                           std::to_string(min) + " to " + std::to_string(max) + ", not \"" +
                           std::string(text) + "\"");
  return value;
}

}  // namespace

std::string usage() {
  return "usage: quorvel-content-service --data DIR [--port N] [--seed demo]\n"
         "         [--access-ttl SECONDS] [--refresh-ttl SECONDS] [--refresh-reuse-window SECONDS]\n"
         "         [--upload-url-ttl SECONDS] [--publish-interval-ms MS]\n"
         "         [--read-timeout SECONDS] [--write-timeout SECONDS] [--max-connections N]\n"
         "         [--sign-in-attempts N] [--sign-in-attempts-per-address N] [--sign-in-window SECONDS]\n"
         "         [--allowed-host HOST[:PORT]]...\n"
         "         [--demo-password TEXT] [--demo-totp-secret BASE32]\n"
         "         [--clock-offset-file FILE]   (tests: seconds the clock runs ahead)\n";
}

std::expected<Options, std::string> parseOptions(int argc, char** argv) {
  Options options;
  // Set before the loop so that --demo-password and --demo-totp-secret can replace them.
  options.demoPassword = demo::kPassword;
  options.demoTotpSecret = demo::kTotpSecret;
  bool haveData = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Help travels the error path, as the text to print. It is tested before the value check
    // because it takes no value and may stand last.
    if (flag == "--help" || flag == "-h") return std::unexpected(usage());
    if (i + 1 >= argc) return std::unexpected(std::string(flag) + " needs a value\n" + usage());
    // The next argument is taken as the value whatever it looks like, so "--port --data" fails as
    // a bad port number. The increment here plus the loop's own moves on by a whole pair.
    const std::string_view value = argv[++i];

    // Each numeric branch assigns n inside its condition and tests the result, so n is
    // dereferenced only after a successful parse.
    std::expected<int64_t, std::string> n;
    if (flag == "--port") {
      if (!(n = number(flag, value, 0, 65535))) return std::unexpected(n.error());
      options.port = int(*n);
    } else if (flag == "--data") {
      if (value.empty()) return std::unexpected("--data needs a folder");
      options.dataDir = std::filesystem::path(value);
      haveData = true;
    } else if (flag == "--seed") {
      if (value != "demo") return std::unexpected("--seed knows only \"demo\"");
      options.seedDemo = true;
    } else if (flag == "--access-ttl") {
      // The upper limit is 366 days, or 31,622,400 seconds; the products in these limits are
      // worked out as int and still fit.
      if (!(n = number(flag, value, 1, 366 * 86400))) return std::unexpected(n.error());
      options.accessTtl = *n;
    } else if (flag == "--refresh-ttl") {
      if (!(n = number(flag, value, 1, 3660 * 86400))) return std::unexpected(n.error());
      options.refreshTtl = *n;
    } else if (flag == "--refresh-reuse-window") {
      if (!(n = number(flag, value, 0, 300))) return std::unexpected(n.error());
      options.refreshReuseWindow = *n;
    } else if (flag == "--upload-url-ttl") {
      if (!(n = number(flag, value, 1, 7 * 86400))) return std::unexpected(n.error());
      options.uploadUrlTtl = *n;
    } else if (flag == "--publish-interval-ms") {
      if (!(n = number(flag, value, 10, 3'600'000))) return std::unexpected(n.error());
      options.publishIntervalMs = *n;
    } else if (flag == "--read-timeout") {
      if (!(n = number(flag, value, 1, 3600))) return std::unexpected(n.error());
      options.readTimeout = *n;
    } else if (flag == "--write-timeout") {
      if (!(n = number(flag, value, 1, 3600))) return std::unexpected(n.error());
      options.writeTimeout = *n;
    } else if (flag == "--max-connections") {
      if (!(n = number(flag, value, 1, 1024))) return std::unexpected(n.error());
      options.maxConnections = *n;
    } else if (flag == "--sign-in-attempts") {
      if (!(n = number(flag, value, 1, 1'000'000))) return std::unexpected(n.error());
      options.signInAttempts = *n;
    } else if (flag == "--sign-in-attempts-per-address") {
      if (!(n = number(flag, value, 1, 1'000'000))) return std::unexpected(n.error());
      options.signInAttemptsPerAddress = *n;
    } else if (flag == "--sign-in-window") {
      if (!(n = number(flag, value, 1, 86400))) return std::unexpected(n.error());
      options.signInWindow = *n;
    } else if (flag == "--allowed-host") {
      std::string host(value);
      // The cast matters: tolower is undefined for negative values other than EOF, which a plain
      // char above 127 can be.
      for (auto& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (host.empty() || host.find_first_of(" /\t\r\n") != std::string::npos)
        return std::unexpected("--allowed-host needs a host name, optionally with :PORT");
      // This flag adds to a list, so it may be repeated; for the other flags that take a value to
      // store, the last one given wins.
      options.allowedHosts.push_back(host);
    } else if (flag == "--demo-password") {
      if (value.size() < 8) return std::unexpected("--demo-password needs at least 8 characters");
      options.demoPassword = value;
    } else if (flag == "--demo-totp-secret") {
      // Decoding serves only as a check, with 10 bytes making the 80 bits. The option keeps the
      // base32 text, not the decoded bytes.
      const auto secret = base32Decode(value);
      if (!secret || secret->size() < 10)
        return std::unexpected("--demo-totp-secret needs base32 of at least 80 bits");
      options.demoTotpSecret = value;
    } else if (flag == "--clock-offset-file") {
      if (value.empty()) return std::unexpected("--clock-offset-file needs a file");
      options.clockOffsetFile = value;
    } else {
      return std::unexpected("unknown option " + std::string(flag) + "\n" + usage());
    }
  }
  // This can be judged only after the loop, since the flags may come in any order.
  if (!haveData) return std::unexpected("--data is required\n" + usage());
  return options;
}

}  // namespace quorvel::service
