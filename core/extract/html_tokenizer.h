#pragma once
// A small tokenizer of HTML and XHTML text for the markup readers: text
// runs, CDATA sections, start and end tags; comments, declarations and
// processing instructions are passed over. It reads a text that may be only
// the first part of a document: a token cut by the end of a text that is not
// final is not handed out, and `incomplete` tells the caller to bring more.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quendral {

struct HtmlTokenizer {
  std::string_view text;
  std::size_t position = 0;
  bool final = true;
  bool incomplete = false;
  // True: a declaration at the start of the text is not read for an
  // internal subset (only the very start of a document has one).
  bool declaration_subset_seen = false;
};

enum class HtmlTokenKind { Text, CData, StartTag, EndTag, End };

struct HtmlToken {
  HtmlTokenKind kind = HtmlTokenKind::End;
  std::string_view text;        // Text, CData
  std::string_view name;        // StartTag, EndTag: as written
  std::string_view attributes;  // StartTag: between the name and the tag's end
  bool self_closing = false;
};

HtmlToken next_html_token(HtmlTokenizer& tokenizer);

struct TagAttributes {
  std::size_t end = 0;  // after the closing ">", or the text's end
  bool self_closing = false;
  bool closed = false;  // a ">" ended the tag
  std::optional<std::string_view> value;  // of the wanted attribute, as written
};

// Scans a tag's attributes from `start` (behind its name) to its ">", and
// fetches the first attribute named `wanted` (ASCII case ignored).
TagAttributes scan_tag_attributes(std::string_view text, std::size_t end, std::size_t start,
                                  std::optional<std::string_view> wanted);

// The content of a raw-text element (script, style, title, textarea) from
// the tokenizer's position to its end tag, where the position is left. In a
// text that is not final, an end tag not found sets `incomplete`.
std::string_view skip_raw_text(HtmlTokenizer& tokenizer, std::string_view element);

// The part of a name after its last ":".
std::string_view local_name(std::string_view name);

// Whether two names are equal, ASCII case ignored.
bool ascii_iequal(std::string_view a, std::string_view b);

// Elements that never break a line (ASCII case ignored).
bool is_inline_element(std::string_view name);

// Tokenizer separators: tab, line feed, form feed, carriage return, space.
inline bool is_html_separator(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace quendral
