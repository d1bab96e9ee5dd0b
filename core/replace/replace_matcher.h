#pragma once
// What the user asked to find and put in its place, and the matcher built
// from it. The plan and the apply build the same matcher and number its
// matches the same way, so that a change ticked in the preview is the one
// written. Pure functions of their inputs; the matcher may be shared by
// threads.

#include <cstddef>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

struct ReplaceQuery {
  std::string find;
  std::string with;
  bool regex = false;
  bool match_case = false;
  bool word = false;
  bool operator==(const ReplaceQuery&) const = default;
};

// One counted match: its byte range and, through `group`, its groups.
class ReplaceMatch {
 public:
  ReplaceMatch(const std::size_t* ovector, std::size_t pairs) : ovector_(ovector), pairs_(pairs) {}
  std::size_t start() const { return ovector_[0]; }
  std::size_t end() const { return ovector_[1]; }
  // The range of group `index` (0: the whole match), or false when the
  // group does not exist or took no part in the match.
  bool group(std::size_t index, std::size_t& from, std::size_t& to) const;

 private:
  const std::size_t* ovector_;
  std::size_t pairs_;
};

// Whether a text is known to be valid UTF-8 (a decoder's output), or is
// checked before it is matched.
enum class Utf8Text { unchecked, valid };

class ReplaceMatcher {
 public:
  virtual ~ReplaceMatcher() = default;
  // Calls `each` for every counted match of `text` in order: the
  // successive non-overlapping matches from the start, the empty ones left
  // out. Ends early when `each` answers false. A pattern that runs into the
  // engine's match limits ends with the engine's report. A text said to be
  // valid must be: it is not checked again.
  virtual Status for_each_match(std::string_view text, const std::function<bool(const ReplaceMatch&)>& each,
                                Utf8Text known = Utf8Text::unchecked) const = 0;
  // The number of the group called `name`, or -1.
  virtual int group_number(std::string_view name) const = 0;
};

// The compiled-size limit of a pattern.
inline constexpr std::size_t kReplacePatternMaxBytes = 10u << 20;

// The matcher of `query`: "replace.empty" for an empty find text, the
// engine's own words (as_is) for a pattern it refuses or that needs what a
// linear-time engine lacks (back-references, look-around).
Result<std::shared_ptr<const ReplaceMatcher>> compile_replace_matcher(const ReplaceQuery& query);

// The template of a regular-expression query: every "$" and digits made
// "${digits}", "$$" kept. Empty for a plain query.
std::string replace_template(const ReplaceQuery& query);

// `templ` expanded against one match of `text`: "$$" gives "$", "${name}"
// and "$name" (the longest run of ASCII letters, digits and "_") a group by
// number or name, empty when it does not exist or took no part; a "$"
// without a name stays.
void expand_replace_template(std::string& out, std::string_view templ, const ReplaceMatcher& matcher,
                             std::string_view text, const ReplaceMatch& match);

}  // namespace quendral
