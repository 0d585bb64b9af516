#include "shell/window/windows/open_requests.hpp"

#include <windows.h>

#include <chrono>

#include "system/windows_text.hpp"

namespace quorvel::shell {
namespace {

using namespace std::chrono_literals;

bool isLink(std::string_view arg) {
  const auto colon = arg.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(arg[0])) return false;
  for (const char c : arg.substr(1, colon - 1)) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A path as a file URI: "C:\a b\ü.mp4" -> "file:///C:/a%20b/%C3%BC.mp4",
// "\\server\share\x" -> "file://server/share/x". Bytes that a URI path may
// hold as they are stay; every other byte (blanks, '%', '#', '?', and each
// byte of a character beyond ASCII) is escaped.
std::string fileURI(std::string path) {
  for (auto& c : path) {
    if (c == '\\') c = '/';
  }
  std::string uri = path.starts_with("//") ? "file:" : "file:///";
  constexpr std::string_view kept = "-._~!$&'()*+,;=:@/";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        kept.find(c) != std::string_view::npos) {
      uri += c;
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[byte >> 4];
      uri += hex[byte & 0xF];
    }
  }
  return uri;
}

}  // namespace

std::string absoluteOpenArgument(std::string_view arg) {
  if (isLink(arg)) return std::string(arg);
  const auto wide = system::widen(arg);
  if (!wide) return std::string(arg);
  const DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::string(arg);
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::string(arg);
  full.resize(length);
  return system::narrow(full);
}

Json openRequestItem(std::string_view arg) {
  if (isLink(arg)) return {{"uri", std::string(arg)}};
  const std::string path = absoluteOpenArgument(arg);
  return {{"uri", fileURI(path)}, {"path", path}};
}

PageOpenRequests::PageOpenRequests(app::EventHub& events)
    : events_(events), thread_([this](std::stop_token stop) { deliver(stop); }) {}

void PageOpenRequests::add(const std::vector<std::string>& args) {
  if (args.empty()) return;
  {
    std::lock_guard lock(mu_);
    for (const auto& arg : args) waiting_.push_back(openRequestItem(arg));
  }
  ready_.notify_all();
}

void PageOpenRequests::deliver(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    // The page connects its event stream once after it loads (and again after
    // a reload); nothing tells this side when, so it looks a few times a
    // second while something waits.
    if (waiting_.empty()) {
      ready_.wait(lock, stop, [this] { return !waiting_.empty(); });
      continue;
    }
    if (!events_.listened()) {
      ready_.wait_for(lock, stop, 50ms, [] { return false; });
      continue;
    }
    auto item = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    events_.emit("app:open", Json::array({std::move(item)}));
    lock.lock();
  }
}

}  // namespace quorvel::shell
