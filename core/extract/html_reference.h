#pragma once
// Character references of HTML text (&amp;, &#233;, &#x2014;) and the
// capped appends of text taken out of markup. Names follow HTML 4.01 and
// "apos"; without a ";" only the names of characters below U+0100 count,
// as browsers read them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/extract/text_sink.h"

namespace quendral {

// What a reference at the start of a text gives.
struct HtmlReference {
  std::optional<char32_t> character;  // none: no reference begins here
  std::size_t consumed = 0;           // bytes taken, when there is one
};

// The reference at the start of `text` (which begins with "&"); none keeps
// the "&" as a literal character.
HtmlReference decode_html_entity(std::string_view text);

// The character of a name of HTML 4.01 or "apos", case-sensitive.
std::optional<char32_t> html_named_char(std::string_view name);

// The first character of a name of the HTML standard (without its ";").
std::optional<char32_t> html5_named_char(std::string_view name);

// The most text the HTML readers let a sink hold: one byte past the cap,
// so that a reader can tell a full sink from one that is just at it.
inline constexpr std::size_t HTML_SINK_LIMIT = DOCUMENT_TEXT_CAP + 1;
// The same for a sink of its own cap.
std::size_t html_sink_limit(const TextSink& sink);

// Appends character data with its references decoded, cut (at a character
// boundary, before decoding) so the sink never holds more than
// html_sink_limit bytes.
void push_html_text(TextSink& sink, std::string_view data);

// The same decoding and cut, measured against and appended to `out`.
void push_within_text_cap(std::string& out, std::string_view data);

}  // namespace quendral
