#pragma once
// The sources of an Ask answer as the chat model sees them: numbered blocks
// whose text can neither close its block nor imitate chat markup, and the
// model's reasoning between <think> and </think> kept off the answer.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// One source: a file and a text from it (one excerpt, or several joined by
// kExcerptSeparator, or a text the asker chose, such as a project overview).
struct AskSource {
  std::filesystem::path path;
  std::string text;
  bool operator==(const AskSource&) const = default;
};

// One earlier turn of the conversation: the question and its answer.
struct AskTurn {
  std::string question;
  std::string answer;
  bool operator==(const AskTurn&) const = default;
};

// Line feed, "[…]", line feed: between two excerpts of one file.
inline constexpr std::string_view kExcerptSeparator = "\n[\xE2\x80\xA6]\n";

// The blocks of all sources, numbered from 1, one after the other.
std::string format_sources(const std::vector<AskSource>& sources);
// The block of one source; `index` counts from 0, the block shows index + 1.
std::string format_source_block(std::size_t index, const AskSource& source);
// Text of a file made fit for a prompt: tag characters and direction
// embeddings, overrides and isolates removed; "<" and its small and
// fullwidth forms written "&lt;"; "[" followed by upper-case letters or
// "_" (after an optional "/") and "]" gets a space after it.
std::string strip_invisible_controls(std::string_view text);
// The part of one piece of a streamed answer outside <think> blocks;
// `in_think` says whether the answer so far ends inside one, and follows.
std::string strip_think_block(std::string_view piece, bool& in_think);

}  // namespace quendral
