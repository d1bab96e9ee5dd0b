/*
 * Builds a file's text with its matches replaced, and the before and after lines that preview one
 * change. Matches come from the matcher as byte ranges, and text between them is copied unchanged.
 * A regex replacement is sized by an upper bound before it is expanded, so an oversized one is
 * turned down without being built. Previews cut by bytes too, but move each cut to a UTF-8
 * character boundary.
 */
#include "core/replace/replace_text.h"

#include <algorithm>

#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

constexpr std::size_t kContext = 60;
constexpr std::size_t kPieceWhole = 200;
constexpr std::size_t kPieceHalf = 100;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReturnSign = "\xE2\x8F\x8E";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// An index inside a character goes back to its first byte: in "…", bytes E2 80 A6, index 2 becomes
// 0. The end of the text is left as it is, since there is no byte to test there.
std::size_t back_to_boundary(std::string_view t, std::size_t i) {
  while (i > 0 && i < t.size() && continuation(static_cast<unsigned char>(t[i]))) --i;
  return i;
}

std::size_t forward_to_boundary(std::string_view t, std::size_t i) {
  while (i < t.size() && continuation(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

std::size_t dollars(std::string_view templ) { return static_cast<std::size_t>(std::count(templ.begin(), templ.end(), '$')); }

// Whether the expansion of `templ` for a match of `match_len` bytes may
// join `current` bytes without passing the limit, by its upper bound.
bool expansion_fits(std::string_view templ, std::size_t match_len, std::size_t current) {
  // In 128 bits the product of two sizes cannot wrap to a small number that passes. For "$1-$1", a
  // match of 10 bytes and 100 bytes already out, the bound is 5 + 2 * 10 + 100 = 125.
  const unsigned __int128 bound = static_cast<unsigned __int128>(templ.size()) +
                                  static_cast<unsigned __int128>(dollars(templ)) * match_len + current;
  return bound <= kReplaceTextMax;
}

}  // namespace

std::uint64_t replacement_bound(const ReplaceQuery& query, std::string_view templ, std::size_t match_len) {
  if (!query.regex) return query.with.size();
  const unsigned __int128 bound =
      static_cast<unsigned __int128>(templ.size()) + static_cast<unsigned __int128>(dollars(templ)) * match_len;
  // Clamped, since plain narrowing keeps only the low bits and could give a small bound.
  return bound > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(bound);
}

Result<std::optional<ReplacedText>> replace_in_text(std::string_view text, const ReplaceMatcher& matcher,
                                                    const ReplaceQuery& query, std::string_view templ,
                                                    const std::set<std::uint64_t>& left_out, std::uint64_t limit,
                                                    Utf8Text known) {
  ReplacedText out;
  out.text.reserve(text.size());
  std::size_t copied = 0;  // text up to here is in the output
  std::uint64_t ordinal = 0;
  bool too_big = false;
  Status walked = matcher.for_each_match(text, [&](const ReplaceMatch& m) {
    // Catches a limit of 0, and a last allowed ordinal that was left out, whose early return does
    // not look at the limit.
    if (ordinal >= limit) return false;
    // The ordinal advances before `left_out` is searched, so a skipped match uses up the limit but
    // not `count`. `copied` stays put, and its text goes out with the next stretch: "a b a" with
    // "a" to "x", ordinal 0 left out and limit 2 gives "a b x", count 1.
    const std::uint64_t this_one = ordinal++;
    if (left_out.count(this_one) != 0) return true;
    out.text.append(text.substr(copied, m.start() - copied));
    if (query.regex) {
      if (!expansion_fits(templ, m.end() - m.start(), out.text.size())) {
        too_big = true;
        return false;
      }
      expand_replace_template(out.text, templ, matcher, text, m);
    } else {
      if (out.text.size() + query.with.size() > kReplaceTextMax) {
        too_big = true;
        return false;
      }
      out.text.append(query.with);
    }
    if (out.text.size() > kReplaceTextMax) {
      too_big = true;
      return false;
    }
    copied = m.end();
    ++out.count;
    return ordinal < limit;
  }, known);
  if (!walked) return walked.error();
  // Too long is a result without a value, unlike the engine's error above.
  if (too_big) return std::optional<ReplacedText>();
  // The tail also carries matches past the limit, and can itself pass the size limit.
  out.text.append(text.substr(copied));
  if (out.text.size() > kReplaceTextMax) return std::optional<ReplacedText>();
  return std::optional<ReplacedText>(std::move(out));
}

std::string preview_piece(std::string_view text) {
  std::string cut;
  if (text.size() <= kPieceWhole) {
    cut.assign(text);
  } else {
    // The head only shrinks back and the tail only forward, so they never overlap: 201 ASCII bytes
    // keep 0 to 99 and 101 to 200.
    std::size_t head = back_to_boundary(text, kPieceHalf);
    std::size_t tail = forward_to_boundary(text, text.size() - kPieceHalf);
    cut.assign(text.substr(0, head));
    cut.append(kEllipsis);
    cut.append(text.substr(tail));
  }
  std::string out;
  out.reserve(cut.size());
  for (char c : cut) {
    if (c == '\r') continue;
    if (c == '\n') {
      out.append(kReturnSign);
      continue;
    }
    out += c;
  }
  return out;
}

ReplaceChange preview_change(std::string_view text, const ReplaceMatch& match, const ReplaceMatcher& matcher,
                             const ReplaceQuery& query, std::string_view templ, std::uint64_t line) {
  ReplaceChange change;
  change.line = line;
  const std::size_t start = match.start();
  const std::size_t end = match.end();

  std::string replacement;
  if (query.regex) {
    if (expansion_fits(templ, end - start, 0)) {
      expand_replace_template(replacement, templ, matcher, text, match);
    } else {
      replacement.assign(kEllipsis);
    }
  } else {
    replacement = query.with.size() <= kReplaceTextMax ? query.with : std::string(kEllipsis);
  }

  std::string before_context;
  std::size_t from = back_to_boundary(text, start > kContext ? start - kContext : 0);
  std::string_view window = text.substr(from, start - from);
  // Context stays on the match's own line; the ellipsis marks a window cut by length, not one
  // ended by a line feed.
  if (std::size_t lf = window.rfind('\n'); lf != std::string_view::npos) {
    before_context.assign(window.substr(lf + 1));
  } else {
    if (from > 0) before_context.assign(kEllipsis);
    before_context.append(window);
  }

  std::string after_context;
  std::size_t to = forward_to_boundary(text, std::min(text.size(), end + kContext));
  std::string_view after = text.substr(end, to - end);
  if (std::size_t lf = after.find('\n'); lf != std::string_view::npos) {
    std::string_view line_rest = after.substr(0, lf);
    while (!line_rest.empty() && line_rest.back() == '\r') line_rest.remove_suffix(1);
    after_context.assign(line_rest);
  } else {
    after_context.assign(after);
    if (to < text.size()) after_context.append(kEllipsis);
  }

  // Neither context holds a line feed and the pieces show theirs as signs, so each preview is a
  // single line.
  change.before = before_context + preview_piece(text.substr(start, end - start)) + after_context;
  change.after = before_context + preview_piece(replacement) + after_context;
  return change;
}

Message too_big_after_replace() {
  // One byte past the limit stands for the size, as replace_in_text gives back no length when it
  // refuses.
  return Message("replace.too_big", {message_arg("size", size_message(kReplaceTextMax + 1))});
}

Message unencodable_message(char32_t character) {
  std::string c;
  append_utf8(c, character);
  return Message("replace.unencodable", {{"char", c}});
}

}  // namespace quendral
