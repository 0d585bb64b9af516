// The text generator: captions, hashtags and YouTube titles written from a
// prompt and a tone. Deterministic: the same prompt, tone and platform always
// give the same text, which keeps demos and tests repeatable.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::service {

inline constexpr double kCreditsPerPlatform = 1.0;
inline constexpr const char* kGenerationFeature = "ai_post_generation";

// A tone is free text, as a writer would be told one: letters, blanks and
// hyphens, at most 40. Professional, casual, humorous, inspirational and
// educational have phrasings of their own; any other is written in the
// professional way with the tone as a hashtag.
bool isTone(std::string_view tone);

// For "youtube": the lines "TITLE: ...", "DESCRIPTION: ..." (which may run
// over several lines) and "TAGS: a, b". For the other platforms: the caption,
// a blank line and a line of hashtags.
std::string generateText(std::string_view prompt, std::string_view tone, std::string_view platform);

}  // namespace quorvel::service
