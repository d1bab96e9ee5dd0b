/*
 * Cuts markup into tokens that are views into the tokenizer's text, so the bytes behind it must
 * outlive them. next_html_token looks at the byte at `position`, moves past one construct, and
 * loops over comments and declarations until it has something to hand out. Tags go through
 * scan_tag_attributes, which finds the closing ">" without being misled by one inside quotes.
 * Raw-text elements get no special treatment there: the caller runs skip_raw_text right after such
 * a start tag. When a text that is not final ends too soon, `position` stays where the unfinished
 * piece began.
 */
#include "core/extract/html_tokenizer.h"
#include "core/base/ascii_case.h"

#include <algorithm>
#include <array>

namespace quendral {
namespace {

constexpr std::string_view kCDataOpen = "<![CDATA[";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }


// Entries must be lower case and at most 7 characters long, because is_inline_element folds the
// name into a 7-byte buffer before comparing.
constexpr std::array<std::string_view, 35> kInlineElements = {
    "a",   "abbr", "acronym", "b",    "bdi",    "bdo",   "big",  "cite",   "code", "data", "del",  "dfn",
    "em",  "font", "i",       "ins",  "kbd",    "mark",  "nobr", "q",      "rb",   "ruby", "s",    "samp",
    "small", "span", "strike", "strong", "sub", "sup",   "time", "tt",     "u",    "var",  "wbr"};

std::size_t find_from(std::string_view text, std::string_view what, std::size_t from) {
  return from > text.size() ? std::string_view::npos : text.find(what, from);
}

// Gives back the token that ran into the end of a non-final text.
HtmlToken give_back(HtmlTokenizer& t, std::size_t began) {
  // Rewinding lets the caller retry from the same place with a longer text. The token returned has
  // kind End, so only `incomplete` tells this case from the real end, and nothing here clears that
  // flag again.
  t.position = began;
  t.incomplete = true;
  return {};
}

}  // namespace

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_inline_element(std::string_view name) {
  // Guards the buffer below; 7 is the length of the longest entry, "acronym", so a longer name
  // cannot match anyway.
  if (name.empty() || name.size() > 7) return false;
  char lower[7];
  for (std::size_t i = 0; i < name.size(); ++i) lower[i] = ascii_lower(name[i]);
  const std::string_view folded(lower, name.size());
  return std::any_of(kInlineElements.begin(), kInlineElements.end(), [&](std::string_view e) { return e == folded; });
}

std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

TagAttributes scan_tag_attributes(std::string_view text, std::size_t end, std::size_t start,
                                  std::optional<std::string_view> wanted) {
  TagAttributes out;
  std::size_t i = start;
  end = std::min(end, text.size());
  while (i < end) {
    const char c = text[i];
    if (is_html_separator(c)) {
      ++i;
      continue;
    }
    if (c == '>') {
      out.end = i + 1;
      out.closed = true;
      return out;
    }
    if (c == '/') {
      // Only a slash directly before ">" counts: "<br/>" is self-closing, "<br / >" is not.
      out.self_closing = i + 1 < end && text[i + 1] == '>';
      ++i;
      continue;
    }
    out.self_closing = false;
    // The name may be empty when the text has a stray "="; the value branch then steps over it, so
    // each pass still moves forward.
    const std::size_t name_start = i;
    while (i < end && !is_html_separator(text[i]) && text[i] != '/' && text[i] != '=' && text[i] != '>') ++i;
    const std::string_view name = text.substr(name_start, i - name_start);
    std::size_t j = i;
    while (j < end && is_html_separator(text[j])) ++j;
    if (j >= end || text[j] != '=') continue;  // no value: never returned
    ++j;
    while (j < end && is_html_separator(text[j])) ++j;
    std::string_view value;
    if (j < end && (text[j] == '"' || text[j] == '\'')) {
      const char quote = text[j];
      const std::size_t value_start = j + 1;
      std::size_t close = text.substr(0, end).find(quote, value_start);
      // An unclosed quote takes everything up to `end`. `closed` then stays false, which makes
      // next_html_token ask for more text if there may be any.
      if (close == std::string_view::npos) close = end;
      value = text.substr(value_start, close - value_start);
      i = close < end ? close + 1 : end;
    } else {
      // An unquoted value stops at a separator or ">" but not at a slash, so href=a/b stays whole,
      // and in "<a href=x/>" the value is "x/" and the tag is not self-closing.
      const std::size_t value_start = j;
      while (j < end && !is_html_separator(text[j]) && text[j] != '>') ++j;
      value = text.substr(value_start, j - value_start);
      i = j;
    }
    // The first match wins, but the scan goes on because the caller also needs the tag's end.
    if (wanted && !out.value && ascii_iequal(name, *wanted)) out.value = value;
  }
  out.end = end;
  return out;
}

std::string_view skip_raw_text(HtmlTokenizer& t, std::string_view element) {
  const std::string_view text = t.text;
  std::size_t from = t.position;
  for (;;) {
    const std::size_t at = find_from(text, "</", from);
    if (at == std::string_view::npos) break;
    const std::size_t after = at + 2 + element.size();
    if (after <= text.size() && ascii_iequal(text.substr(at + 2, element.size()), element)) {
      if (after == text.size()) {
        if (t.final) {
          const std::string_view content = text.substr(t.position, at - t.position);
          t.position = at;
          return content;
        }
        break;  // the character after the name must be there
      }
      const char c = text[after];
      // The name has to end here, so "</scripty>" does not close a script element.
      if (is_html_separator(c) || c == '/' || c == '>') {
        const std::string_view content = text.substr(t.position, at - t.position);
        t.position = at;
        return content;
      }
    } else if (after > text.size() && !t.final) {
      // The end tag may be cut by the end of the text.
      if (ascii_iequal(text.substr(at + 2), element.substr(0, text.size() - at - 2))) break;
    }
    from = at + 2;
  }
  if (t.final) {
    const std::string_view content = text.substr(t.position);
    t.position = text.size();
    return content;
  }
  // The position has not moved, so a retry with more text sees the element's content from its
  // start.
  t.incomplete = true;
  return {};
}

HtmlToken next_html_token(HtmlTokenizer& t) {
  const std::string_view text = t.text;
  for (;;) {
    const std::size_t began = t.position;
    // Nine bytes of lookahead are enough to tell a CDATA opening from another declaration; with
    // fewer, a cut "<![CDA" would be passed over as a declaration.
    if (!t.final && text.size() - began < kCDataOpen.size()) return give_back(t, began);
    if (began >= text.size()) return {};
    if (text[began] != '<') {
      std::size_t lt = text.find('<', began);
      if (lt == std::string_view::npos) {
        if (!t.final) return give_back(t, began);
        lt = text.size();
      }
      t.position = lt;
      HtmlToken token;
      token.kind = HtmlTokenKind::Text;
      token.text = text.substr(began, lt - began);
      return token;
    }
    const std::string_view rest = text.substr(began);
    if (rest.starts_with("<!--")) {
      const std::size_t from = began + 2;  // "<!-->" already closes
      std::size_t end = text.find("-->", from);
      std::size_t end_len = 3;
      // "--!>" counts only before the first "-->": search no further.
      const std::string_view before_end =
          text.substr(0, end == std::string_view::npos ? text.size() : std::min(text.size(), end + 3));
      const std::size_t bang = before_end.find("--!>", from);
      // In "<!--a--!>b-->" the comment ends after "--!>" and "b" is text. This form also ends a
      // comment when no "-->" has been found at all.
      if (bang != std::string_view::npos && (end == std::string_view::npos || bang < end)) {
        end = bang;
        end_len = 4;
      }
      if (end == std::string_view::npos) {
        if (!t.final) return give_back(t, began);
        // An unclosed comment swallows the rest of a final text; the next pass of the loop then
        // returns the End token.
        t.position = text.size();
        continue;
      }
      t.position = end + end_len;
      continue;
    }
    if (rest.starts_with(kCDataOpen)) {
      const std::size_t start = began + kCDataOpen.size();
      const std::size_t end = text.find("]]>", start);
      HtmlToken token;
      token.kind = HtmlTokenKind::CData;
      if (end == std::string_view::npos) {
        if (!t.final) return give_back(t, began);
        token.text = text.substr(start);
        t.position = text.size();
      } else {
        token.text = text.substr(start, end - start);
        t.position = end + 3;
      }
      return token;
    }
    const bool end_tag = rest.size() >= 2 && rest[1] == '/';
    const std::size_t name_start = began + (end_tag ? 2 : 1);
    if (name_start < text.size() && is_ascii_letter(text[name_start])) {
      std::size_t name_end = name_start;
      while (name_end < text.size() && !is_html_separator(text[name_end]) && text[name_end] != '/' &&
             text[name_end] != '>')
        ++name_end;
      const TagAttributes attrs = scan_tag_attributes(text, text.size(), name_end, std::nullopt);
      const bool closed = attrs.closed;
      // In a final text a tag without ">" is still handed out, and the rest of the text becomes
      // its attributes.
      if (!closed && !t.final) return give_back(t, began);
      HtmlToken token;
      token.kind = end_tag ? HtmlTokenKind::EndTag : HtmlTokenKind::StartTag;
      token.name = text.substr(name_start, name_end - name_start);
      if (!end_tag) {
        // Leaves out the ">" but not a slash before it: the attributes of "<br/>" are "/".
        const std::size_t attrs_end = closed ? attrs.end - 1 : text.size();
        token.attributes = text.substr(name_end, attrs_end - name_end);
        token.self_closing = attrs.self_closing;
      }
      t.position = closed ? attrs.end : text.size();
      return token;
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?' || rest[1] == '/')) {
      std::size_t gt = text.find('>', began);
      // A document type may hold declarations in brackets, each with its own ">". When "[" comes
      // before the first ">", the end is looked for behind the "]" instead, so the inner
      // declarations do not leak out as text.
      if (rest[1] == '!' && began == 0 && !t.declaration_subset_seen && gt != std::string_view::npos) {
        const std::size_t bracket = text.substr(0, gt).find('[', began);
        if (bracket != std::string_view::npos) {
          const std::size_t close = text.find(']', bracket);
          gt = close == std::string_view::npos ? std::string_view::npos : text.find('>', close);
        }
      }
      if (gt == std::string_view::npos) {
        if (!t.final) return give_back(t, began);
        t.position = text.size();
        continue;
      }
      t.position = gt + 1;
      continue;
    }
    // A "<" that opens nothing is plain text: "a < b" gives the tokens "a ", "<" and " b".
    t.position = began + 1;
    HtmlToken token;
    token.kind = HtmlTokenKind::Text;
    token.text = text.substr(began, 1);
    return token;
  }
}

}  // namespace quendral
