/*
 * Writes the sources of a question as the numbered blocks of a prompt and cuts reasoning out of a
 * streamed answer. format_sources joins the blocks made by format_source_block, which passes both
 * path and text through strip_invisible_controls. strip_think_block is independent of these: its
 * only state between pieces is the caller's flag.
 */
#include "core/meaning/ask_sources.h"

#include "core/base/bidi_controls.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

bool is_hidden_control(char32_t c) {
  return (c >= 0xE0000 && c <= 0xE007F) || is_bidi_control(c);
}

bool is_tag_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

// Whether the characters after a "[" at `from` read as "/"? [A-Z_]+ "]".
bool opens_bracket_tag(const std::u32string& text, std::size_t from) {
  std::size_t at = from;
  if (at < text.size() && text[at] == '/') ++at;
  const std::size_t letters = at;
  while (at < text.size() && is_tag_letter(text[at])) ++at;
  // At least one letter is needed: "/INST]" matches, "]" and "/]" do not.
  return at > letters && at < text.size() && text[at] == ']';
}

}  // namespace

std::string strip_invisible_controls(std::string_view text) {
  std::u32string kept;
  kept.reserve(text.size());
  for (char32_t c : to_code_points(text))
    if (!is_hidden_control(c)) kept.push_back(c);
  // The second pass reads the characters already filtered, so a removed control between "[" and
  // its letters cannot hide a tag from opens_bracket_tag. "[INST]" comes out as "[ INST]".
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const char32_t c = kept[i];
    if (c == '<' || c == 0xFE64 || c == 0xFF1C) {
      out.append("&lt;");
      continue;
    }
    append_utf8(out, c);
    if (c == '[' && opens_bracket_tag(kept, i + 1)) out.push_back(' ');
  }
  return out;
}

std::string format_source_block(std::size_t index, const AskSource& source) {
  std::string path = strip_invisible_controls(to_valid_utf8(source.path.native()));
  // The path stands inside double quotes in the opening tag, so a quote of its own would end the
  // attribute early.
  for (char& c : path)
    if (c == '"') c = '\'';
  std::string block = "<source n=\"";
  block += std::to_string(index + 1);
  block += "\" path=\"";
  block += path;
  block += "\">\n";
  block += strip_invisible_controls(source.text);
  block += "\n</source>\n\n";
  return block;
}

std::string format_sources(const std::vector<AskSource>& sources) {
  std::string out;
  for (std::size_t i = 0; i < sources.size(); ++i) out += format_source_block(i, sources[i]);
  return out;
}

std::string strip_think_block(std::string_view piece, bool& in_think) {
  static constexpr std::string_view kOpen = "<think>";
  static constexpr std::string_view kClose = "</think>";
  std::string out;
  while (!piece.empty()) {
    if (in_think) {
      const std::size_t end = piece.find(kClose);
      // The block is still open: the rest of this piece is dropped, and in_think stays true for
      // the next one.
      if (end == std::string_view::npos) return out;
      piece.remove_prefix(end + kClose.size());
      in_think = false;
    } else {
      const std::size_t start = piece.find(kOpen);
      if (start == std::string_view::npos) {
        out.append(piece);
        return out;
      }
      out.append(piece.substr(0, start));
      piece.remove_prefix(start + kOpen.size());
      in_think = true;
    }
  }
  return out;
}

}  // namespace quendral
