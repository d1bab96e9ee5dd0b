#pragma once
// A file's new text and the preview of one change, both counted by the
// match ordinals of the matcher: the n-th non-empty match of a text is
// ordinal n, in the plan and in the apply alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/replace/replace_matcher.h"

namespace quendral {

// Text that may be written back is at most this long.
inline constexpr std::size_t kReplaceTextMax = 16u << 20;

// One previewed change: the context with the matched text, the same
// context with the replacement, and the 1-based line of the match start.
struct ReplaceChange {
  std::string before;
  std::string after;
  std::uint64_t line = 0;
};

struct ReplacedText {
  std::string text;
  std::uint64_t count = 0;
};

// `text` with the first `limit` counted matches replaced, but for the
// ordinals in `left_out`. Nothing when the new text would pass 16 MiB; the
// engine's report when the pattern ran into its limits.
Result<std::optional<ReplacedText>> replace_in_text(std::string_view text, const ReplaceMatcher& matcher,
                                                    const ReplaceQuery& query, std::string_view templ,
                                                    const std::set<std::uint64_t>& left_out, std::uint64_t limit,
                                                    Utf8Text known = Utf8Text::unchecked);

// The most bytes the replacement of one match of `match_len` bytes can
// take: the text to put in, or the template with every "$" standing for
// the whole match.
std::uint64_t replacement_bound(const ReplaceQuery& query, std::string_view templ, std::size_t match_len);

// The preview of `match` in `text`, its line given by the caller (which
// counts line feeds as it goes).
ReplaceChange preview_change(std::string_view text, const ReplaceMatch& match, const ReplaceMatcher& matcher,
                             const ReplaceQuery& query, std::string_view templ, std::uint64_t line);

// A matched text or a replacement as a preview line shows it: past 200
// bytes its first and last 100 around "…", carriage returns dropped, line
// feeds shown as "⏎".
std::string preview_piece(std::string_view text);

// "replace.too_big" for a new text that passes 16 MiB.
Message too_big_after_replace();
// "replace.unencodable" for a character Windows-1252 lacks.
Message unencodable_message(char32_t character);

}  // namespace quendral
