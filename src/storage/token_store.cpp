#include "storage/token_store.hpp"

#include <sys/stat.h>

#include "common/json_input.hpp"
#include "storage/private_files.hpp"
#include "storage/secret_protection.hpp"

namespace quorvel::storage {
namespace {

constexpr const char* kTokenFileName = "tokens.json";
// A token file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kTokenFileLimit = 1 << 20;

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// Files of earlier runs hold the record as plain JSON; sealed bytes never
// start with a brace.
bool isPlainJson(std::string_view content) {
  const auto start = content.find_first_not_of(kWhiteSpace);
  return start != std::string_view::npos && content[start] == '{';
}

Result<std::string> encode(const StoredTokens& tokens) {
  try {
    return toJson(tokens).dump();
  } catch (const Json::exception& e) {  // text that is not UTF-8
    return fail(std::string("failed to encode tokens: ") + e.what());
  }
}

Result<StoredTokens> decode(std::string_view text) {
  // The parser's own message quotes the text it stopped at, which may be a
  // token; this one does not.
  const auto value = parseJson(text);
  if (!value) {
    if (value.error().message == kJsonTooDeep) return wrap("failed to decode token file", value.error());
    return fail("failed to decode token file: not valid JSON");
  }
  if (!value->is_object()) return fail("failed to decode token file: not a JSON object");
  auto tokens = fromJson<StoredTokens>(*value);
  if (!tokens) return wrap("failed to decode token file", tokens.error());
  return tokens;
}

}  // namespace

TokenStore::TokenStore(const std::string& homeDir) : TokenStore(homeDir, platformSecretProtection()) {}

TokenStore::TokenStore(const std::string& homeDir, std::shared_ptr<SecretProtection> protection)
    : configPath_(dataFolderIn(homeDir)), protection_(std::move(protection)) {}

TokenStore::~TokenStore() = default;

Result<void> TokenStore::Save(const StoredTokens& tokens) {
  if (auto made = makeFolders(configPath_, kPrivateFolderMode); !made) return wrap("failed to create token folder", made.error());
  auto plain = encode(tokens);
  if (!plain) return std::unexpected(plain.error());

  // Where the platform has no per-user protection at all the record stays
  // plain, in a file only this user can read, so the session still survives
  // a restart. A protection that fails leaves the file as it was.
  std::optional<std::string> sealed;
  if (protection_) {
    auto protectedBytes = protection_->protect(*plain);
    if (!protectedBytes) return wrap("failed to protect tokens", protectedBytes.error());
    sealed = std::move(*protectedBytes);
  }
  auto written = replaceFile(configPath_, kTokenFileName, sealed ? *sealed : *plain, kPrivateFileMode);
  if (!written) return wrap("failed to write token file", written.error());
  return {};
}

Result<std::optional<StoredTokens>> TokenStore::Load() {
  auto content = readWholeFile(filePath(), kTokenFileLimit);
  if (!content) return wrap("failed to read token file", content.error());
  if (!*content) return std::nullopt;
  if ((*content)->find_first_not_of(kWhiteSpace) == std::string::npos) return fail("failed to read token file: the file is empty");

  std::string text;
  if (isPlainJson(**content)) {
    text = std::move(**content);
  } else {
    if (!protection_) return fail("failed to unprotect token file: no secret protection on this platform");
    auto opened = protection_->unprotect(**content);
    if (!opened) return wrap("failed to unprotect token file", opened.error());
    text = std::move(*opened);
  }
  auto tokens = decode(text);
  if (!tokens) return std::unexpected(tokens.error());
  return std::optional<StoredTokens>(std::move(*tokens));
}

Result<void> TokenStore::Clear() {
  auto removed = removeFile(filePath());
  if (!removed) return wrap("failed to remove token file", removed.error());
  return {};
}

std::string TokenStore::filePath() const { return configPath_ + "/" + kTokenFileName; }

}  // namespace quorvel::storage
