#pragma once
// Highlighting viewed and edited text in the colours of the theme: the
// highlighter's scopes resolve to theme roles (comments take the role of
// hidden files, strings that of added files …), one line at a time with
// the parse state carried from line to line. Saved states every 64 lines
// let a window far down a large file start near where it stands; a line
// longer than 4,000 bytes is never parsed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/ui/styled_line.h"
#include "app/viewer/syntax_set.h"

namespace quendral {

// Scope to role, remembered per view; the mapping never changes.
using StyleCache = std::unordered_map<std::string, std::optional<std::string_view>>;

// The saved state at the start of line 64 × k.
using HighlightCheckpoint = ParseState;

inline constexpr std::size_t kCheckpointEvery = 64;
inline constexpr std::size_t kLongestParsedLine = 4'000;

// The role of a dotted scope: the longest matching prefix of the table
// (keyword.operator.word is a keyword, keyword.operator.arithmetic has no
// role, constant.other is a literal); none for punctuation, operators and
// what the table does not know.
std::optional<std::string_view> role_of_scope(std::string_view scope, StyleCache& cache);

// Highlights one line and moves `state` to the start of the next. A line
// over 4,000 bytes comes back as one piece without a role and leaves the
// state as it was.
StyledLine highlight_line(HighlightCheckpoint& state, std::string_view line, StyleCache& cache);

// What a view keeps for highlighting: its syntax, the saved states (the
// first is the syntax's start state) and the scope cache.
struct Highlighting {
  std::optional<Syntax> syntax;
  std::vector<HighlightCheckpoint> checkpoints;
  StyleCache style_cache;

  Highlighting() = default;
  explicit Highlighting(std::optional<Syntax> chosen);
  // Keeps the saved states up to the one before `line`, so that highlighting
  // is redone from there (an edit, a reload).
  void forget_from_line(std::size_t line);
};

// Reads lines [from, to) with at most `max_bytes` a line.
using LineReader = std::function<std::vector<std::string>(std::size_t from, std::size_t to, std::size_t max_bytes)>;

// The highlighted lines `top` to `top + rows` (fewer at the end): resumes
// from the nearest saved state at most 4,000 lines above `top`, recording
// new states as it passes lines 64 × k in order; farther away it starts
// afresh 64 lines above `top` and records none. Lead-in lines are read at
// most 4,001 bytes long, shown lines 1 MiB.
std::vector<StyledLine> highlight_window(Highlighting& highlighting, std::size_t top, std::size_t rows,
                                         const LineReader& read);

}  // namespace quendral
