/*
 * Builds post text by filling fixed phrases with the prompt, without any random source or stored
 * state. generateText tidies the prompt into a topic, hashes topic, tone and platform into a seed,
 * and lets that seed choose an opener, a middle and a closer. Hashtags come from the topic's own
 * words plus one for the tone. The platform then decides the layout, and the caption is shortened
 * so that it fits the limit together with its hashtags.
 */
#include "generator.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "records.hpp"

namespace quorvel::service {

namespace {

// Phrases for one tone. The tag is kept without '#', since YouTube lists tags bare and the other
// platforms add the sign later.
struct ToneWords {
  std::string_view tone;
  std::string_view openers[3];  // "{}" stands for the topic
  std::string_view middles[3];
  std::string_view closers[3];
  std::string_view tag;
};

// The first entry doubles as the fallback for tones not listed here. Changing or reordering
// phrases changes the text that existing prompts produce.
constexpr ToneWords kToneWords[] = {
    {"professional",
     {"Introducing {}.", "We are pleased to share {}.", "Here is an update on {}."},
     {"It reflects the care our team puts into every detail.",
      "It was built around what our customers asked for.",
      "It is the result of months of careful work."},
     {"Learn more on our website.", "We would value your feedback.", "Get in touch to find out more."},
     "business"},
    {"casual",
     {"Guess what? {} is here!", "So, about {}...", "Quick one: {}."},
     {"We've been dying to tell you about it.", "Honestly, we think you're going to love it.",
      "It's been a fun one to put together."},
     {"Let us know what you think!", "Drop us a comment below.", "Tag a friend who needs this."},
     "goodvibes"},
    {"humorous",
     {"Breaking news: {} has entered the chat.", "Plot twist: {}.", "Nobody asked, but here's {}."},
     {"Our coffee machine worked overtime for this one.",
      "We'd say it's perfect, but our lawyers said no.",
      "Ten out of ten, would announce again."},
     {"You're welcome.", "Try not to get too excited.", "Comments are open, jokes encouraged."},
     "funny"},
    {"inspirational",
     {"Every big step starts small: {}.", "Dream big, start today: {}.", "This is what progress looks like: {}."},
     {"Behind it is a team that never stopped believing.",
      "It's proof that good ideas grow with patience.",
      "It began with a simple question: what if?"},
     {"Keep going.", "Your next chapter starts now.", "Make today count."},
     "inspiration"},
    {"educational",
     {"Did you know? {}.", "Here's what you need to know about {}.", "A quick guide to {}."},
     {"We break down the essentials in a few simple steps.",
      "Understanding the basics makes all the difference.",
      "The key is to start with the fundamentals."},
     {"Save this post for later.", "Share it with someone who's learning.", "Questions? Ask below."},
     "learnsomething"},
};

// Compared with words already in lower case and at least four letters long, so shorter words such
// as "the" need no entry.
constexpr std::string_view kStopWords[] = {
    "about", "after", "again", "also", "been", "before", "being", "between", "could", "does",
    "each", "from", "have", "here", "into", "just", "like", "made", "make", "more", "most",
    "much", "only", "other", "over", "some", "such", "than", "that", "their", "them", "then",
    "there", "these", "they", "this", "those", "very", "want", "were", "what", "when", "where",
    "which", "while", "will", "with", "would", "your", "ours"};

// The hash parameter lets calls be chained: passing one result in as the next start value folds
// several strings into one seed.
uint64_t fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ULL) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string collapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing blanks vanish: "  new \n menu " becomes "new menu".
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Keeps the first `most` distinct words of 4 to 20 characters, in order of appearance. "Our new
// summer menu, with summer fruit" gives summer, menu and fruit: two words are too short, "with" is
// a stop word and the second "summer" is a repeat.
std::vector<std::string> keywords(std::string_view prompt, size_t most) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (word.size() >= 4 && word.size() <= 20 && std::find(std::begin(kStopWords), std::end(kStopWords), word) == std::end(kStopWords) &&
        std::find(words.begin(), words.end(), word) == words.end() && words.size() < most)
      words.push_back(word);
    word.clear();
  };
  for (unsigned char c : prompt) {
    if (std::isalnum(c))
      word.push_back(char(std::tolower(c)));
    else
      flush();
  }
  // The last word has no separator after it to trigger the flush.
  flush();
  return words;
}

// A tone as a hashtag: its letters in lower case.
std::string keywordOf(std::string_view tone) {
  std::string out;
  for (unsigned char c : tone)
    if (std::isalpha(c)) out.push_back(char(std::tolower(c)));
  return out;
}

std::string fill(std::string_view pattern, std::string_view topic) {
  std::string out(pattern);
  const auto at = out.find("{}");
  // Only the first "{}" is replaced, and `at` stays valid afterwards because the topic now begins
  // there.
  if (at != std::string::npos) out.replace(at, 2, topic);
  // A topic at the start of a sentence begins with a capital ("Guess what? Our menu...").
  const auto capitalise = [&](size_t i) {
    if (i < out.size() && std::islower(static_cast<unsigned char>(out[i]))) out[i] = char(std::toupper(out[i]));
  };
  capitalise(0);
  if (at != std::string::npos && at >= 2 && out[at - 1] == ' ' &&
      (out[at - 2] == '.' || out[at - 2] == '?' || out[at - 2] == '!'))
    capitalise(at);
  return out;
}

// Only a space starts a new word and other letters keep their case, so "new-look menu" becomes
// "New-look Menu".
std::string titleCase(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (char& c : out) {
    if (start && std::islower(static_cast<unsigned char>(c))) c = char(std::toupper(static_cast<unsigned char>(c)));
    start = c == ' ';
  }
  return out;
}

// Cuts UTF-8 text to at most `limit` characters, at a word boundary when one is near.
std::string cut(const std::string& text, size_t limit) {
  // Text that fits is returned whole. Beyond this point limit must be at least 3, because the
  // unsigned limit - 3 below reserves room for the dots.
  if (utf8Length(text) <= limit) return text;
  size_t chars = 0, end = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. Stopping
    // just before a new character keeps a multi-byte one from being split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == limit - 3) break;
      ++chars;
    }
    end = i + 1;
  }
  std::string out = text.substr(0, end);
  // Backs up to the last blank only if that keeps more than half. With a limit of 10, "hello brave
  // world" is first cut to "hello b", then to "hello", giving "hello...".
  if (const auto blank = out.rfind(' '); blank != std::string::npos && blank > out.size() / 2) out.resize(blank);
  return out + "...";
}

}  // namespace

bool isTone(std::string_view tone) {
  return !tone.empty() && tone.size() <= 40 && std::all_of(tone.begin(), tone.end(), [](unsigned char c) {
    return std::isalpha(c) || c == ' ' || c == '-';
  });
}

std::string generateText(std::string_view prompt, std::string_view tone, std::string_view platform) {
  const ToneWords* words = &kToneWords[0];
  for (const auto& w : kToneWords)
    if (w.tone == tone) words = &w;
  // The match is exact, so "Casual" gets the professional phrases but keeps its own tag, "casual".
  const std::string toneTag = words->tone == tone ? std::string(words->tag) : keywordOf(tone);
  std::string topic = collapseBlanks(prompt);
  if (topic.empty()) topic = "our latest update";
  while (!topic.empty() && (topic.back() == '.' || topic.back() == '!' || topic.back() == '?')) topic.pop_back();

  // The tidied topic is hashed, not the raw prompt, so "our menu" and " our  menu! " give the same
  // text.
  const uint64_t seed = fnv1a(platform, fnv1a(tone, fnv1a(topic)));
  const auto pick = [&](const std::string_view (&options)[3], int salt) {
    // Shifting by 0, 8 or 16 bits draws three separate choices from the one seed.
    return options[(seed >> (salt * 8)) % 3];
  };
  const std::string opener = fill(pick(words->openers, 0), topic);
  const std::string middle(pick(words->middles, 1));
  const std::string closer(pick(words->closers, 2));

  std::vector<std::string> tags = keywords(topic, 4);
  // A tone of only blanks or hyphens passes isTone but leaves an empty tag, which is skipped. The
  // tone's tag goes last, so it is the first to go when tags are limited.
  if (!toneTag.empty() && std::find(tags.begin(), tags.end(), toneTag) == tags.end()) tags.push_back(toneTag);

  if (platform == "youtube") {
    std::string tagLine;
    for (const auto& t : tags) tagLine += (tagLine.empty() ? "" : ", ") + t;
    return "TITLE: " + cut(titleCase(topic), 90) + "\nDESCRIPTION: " + opener + " " + middle + "\n" + closer +
           "\nTAGS: " + tagLine;
  }

  std::string caption;
  size_t tagCount = tags.size();
  if (platform == "twitter") {
    caption = opener + " " + closer;
    tagCount = std::min<size_t>(tagCount, 2);
  } else if (platform == "linkedin") {
    caption = opener + "\n\n" + middle + " " + closer;
  } else {
    caption = opener + " " + middle + " " + closer;
  }
  const PlatformInfo* info = findPlatform(platform);
  // An unknown platform gets a limit of 2200 and the general layout above.
  const size_t limit = info ? info->captionLimit : 2200;
  // Hashtags take at most a quarter of what the platform allows.
  std::string hashtags;
  for (size_t i = 0; i < tagCount; ++i) {
    const std::string tag = (hashtags.empty() ? "#" : " #") + tags[i];
    // Stops at the first tag that does not fit, even if a later one is shorter. With a limit of
    // 280, the tags share 70 bytes, counting each '#' and blank.
    if (hashtags.size() + tag.size() > limit / 4) break;
    hashtags += tag;
  }
  // The 2 stands for the line breaks before the hashtags: with a limit of 280 and 30 bytes of
  // tags, the caption gets 248, and 248 + 2 + 30 = 280.
  const size_t room = limit - hashtags.size() - 2;
  if (hashtags.empty()) return cut(caption, limit);
  return cut(caption, room) + "\n\n" + hashtags;
}

}  // namespace quorvel::service
