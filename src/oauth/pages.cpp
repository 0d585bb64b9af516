// The two pages the loopback listener answers with: a white card centred on a
// light grey page, with no outside resources (the browser may be offline from
// the listener's point of view, and nothing should load from elsewhere).
#include <string>
#include <string_view>

#include "oauth/server.hpp"

namespace quorvel::oauth {
namespace {

// Pasted unchanged into the style element of each page. The class names here must match those
// written by page() and its callers: card, icon, success, failure and brand.
constexpr std::string_view style = R"css(
    * { box-sizing: border-box; }
    body {
      margin: 0;
      min-height: 100vh;
      display: flex;
      align-items: center;
      justify-content: center;
      background: #f8f9fa;
      color: #1f2937;
      font-family: system-ui, -apple-system, "Segoe UI", Roboto, Ubuntu, Cantarell, "Helvetica Neue", Arial, sans-serif;
    }
    .card {
      background: #ffffff;
      border-radius: 16px;
      padding: 48px;
      width: 90%;
      max-width: 440px;
      text-align: center;
      box-shadow: 0 4px 6px rgba(17, 24, 39, 0.04), 0 12px 32px rgba(17, 24, 39, 0.08);
    }
    .icon {
      width: 64px;
      height: 64px;
      margin: 0 auto 24px;
      border-radius: 50%;
      display: flex;
      align-items: center;
      justify-content: center;
      font-size: 28px;
      line-height: 1;
    }
    .icon.success { background: #ecfdf5; color: #059669; }
    .icon.failure { background: #fef2f2; color: #dc2626; }
    h1 { margin: 0 0 12px; font-size: 22px; font-weight: 700; color: #111827; }
    p { margin: 0; font-size: 15px; line-height: 1.5; color: #6b7280; }
    p + p { margin-top: 16px; }
    .brand { color: #6366f1; font-weight: 600; }
)css";

// This is markup, so it is joined to the paragraphs as it stands; passing it through escapeHTML
// would show the tag as text.
constexpr std::string_view productName = R"(<span class="brand">Quorvel</span>)";

// Joins the parts in document order and escapes none of them, so a caller must escape outside text
// first. paragraphs holds complete p elements, while icon may be a character reference. iconClass
// picks the colours and has to be one the style sheet defines.
std::string page(std::string_view title, std::string_view iconClass, std::string_view icon, std::string_view heading,
                 std::string_view paragraphs) {
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += title;
  html += "</title>\n<style>";
  html += style;
  html += "</style>\n</head>\n<body>\n<main class=\"card\">\n<div class=\"icon ";
  html += iconClass;
  // Screen readers skip the icon, since the heading already states the result.
  html += "\" aria-hidden=\"true\">";
  html += icon;
  html += "</div>\n<h1>";
  html += heading;
  html += "</h1>\n";
  html += paragraphs;
  html += "</main>\n</body>\n</html>\n";
  return html;
}

// The five characters that matter in HTML text and attribute values.
std::string escapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of an added reference is not escaped again: "a<b & c"
  // becomes "a&lt;b &amp; c". Bytes of multi-byte UTF-8 characters never equal these five and pass
  // through unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Takes no input, so there is nothing to escape.
std::string successPage() {
  std::string text = "<p>You are now signed in to ";
  text += productName;
  text += ". You can close this window and return to the desktop app.</p>\n";
  return page("Quorvel - Login Successful", "success", "&#10003;", "Login Successful", text);
}

// The message is the one part of either page that comes from the caller. It is escaped before it
// meets any markup, so a tag inside it shows as text. An empty message leaves an empty first
// paragraph above the fixed advice.
std::string errorPage(std::string_view message) {
  std::string text = "<p>";
  text += escapeHTML(message);
  text += "</p>\n<p>Please close this window and try again from ";
  text += productName;
  text += ".</p>\n";
  return page("Quorvel - Login Error", "failure", "&#10007;", "Login Failed", text);
}

}  // namespace quorvel::oauth
