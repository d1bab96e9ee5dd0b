#include "app/ui/text_fit.h"

#include <vector>

#include "app/term/width.h"

namespace quendral {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026, one column

// One character or cluster of a text: its bytes and its columns, with a
// control character standing as "?".
struct ScreenChar {
  std::string_view bytes;
  size_t width = 0;
};

ScreenChar next_screen_char(std::string_view text, size_t& pos) {
  size_t start = pos;
  char32_t c = term::decode_utf8(text, pos);
  if (term::is_control(c)) return ScreenChar{"?", 1};
  return ScreenChar{text.substr(start, pos - start), static_cast<size_t>(term::char_width(c))};
}

// The end of the run of printable ASCII from `pos`: one column and one byte
// each, none of them a control character.
size_t printable_ascii_end(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] >= 0x20 && text[pos] < 0x7f) ++pos;
  return pos;
}

size_t screen_width(std::string_view text) {
  size_t width = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (const size_t end = printable_ascii_end(text, pos); end > pos) {
      width += end - pos;
      pos = end;
      continue;
    }
    width += next_screen_char(text, pos).width;
  }
  return width;
}

// Appends the text with its control characters as "?".
void append_sanitised(std::string& out, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (const size_t end = printable_ascii_end(text, pos); end > pos) {
      out.append(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    out.append(next_screen_char(text, pos).bytes);
  }
}

// The text with its control characters as "?".
std::string sanitised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_sanitised(out, text);
  return out;
}

// The clusters of a sanitised text, as the frame draws them in its cells (a
// family emoji joined by ZWJ, a letter with its combining marks), each with
// the columns its characters take. A cut takes or leaves whole clusters: no
// joiner or mark is left before the "…" for a terminal to join it to, and
// none stands after it without its base.
std::vector<ScreenChar> screen_clusters(std::string_view safe) {
  std::vector<ScreenChar> clusters;
  term::GraphemeIterator walk(safe);
  for (term::Grapheme g; walk.next(g);) clusters.push_back(ScreenChar{g.text, static_cast<size_t>(g.width)});
  return clusters;
}

// White space as Unicode defines it.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The length of the text without its trailing white space.
size_t trimmed_length(std::string_view text) {
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = term::decode_utf8(text, pos);
    if (!is_white_space(c)) end = pos;
  }
  return end;
}

}  // namespace

size_t text_width(std::string_view text) { return term::display_width(text); }

std::string pad_or_cut_to_width(std::string_view text, size_t width) {
  std::string out;
  const size_t full = screen_width(text);
  if (full <= width) {
    out.reserve(text.size() + (width - full));
    append_sanitised(out, text);
    out.append(width - full, ' ');
    return out;
  }
  const std::string safe = sanitised(text);
  size_t taken = 0;
  for (const ScreenChar& cluster : screen_clusters(safe)) {
    if (taken + cluster.width + 1 > width) break;
    out.append(cluster.bytes);
    taken += cluster.width;
  }
  out.append(kEllipsis);
  if (taken + 1 < width) out.append(width - (taken + 1), ' ');
  return out;
}

namespace {

// `text` made safe onto `out` when it takes at most `width` columns.
bool fits_whole(std::string& out, std::string_view text, size_t width) {
  if (screen_width(text) > width) return false;
  append_sanitised(out, text);
  return true;
}

}  // namespace

std::string cut_start_to_width(std::string_view text, size_t width) {
  std::string out;
  if (fits_whole(out, text, width)) return out;
  const std::string safe = sanitised(text);
  const std::vector<ScreenChar> chars = screen_clusters(safe);
  size_t used = 1;  // the ellipsis
  size_t first = chars.size();
  while (first > 0 && used + chars[first - 1].width <= width) {
    used += chars[first - 1].width;
    --first;
  }
  out.append(kEllipsis);
  for (size_t i = first; i < chars.size(); ++i) out.append(chars[i].bytes);
  return out;
}

std::string cut_middle_to_width(std::string_view text, size_t width) {
  std::string out;
  if (fits_whole(out, text, width)) return out;
  const std::string safe = sanitised(text);
  const std::vector<ScreenChar> chars = screen_clusters(safe);
  const size_t room = width > 1 ? width - 1 : 0;  // beside the ellipsis
  size_t used = 0;
  size_t head = 0;
  while (head < chars.size() && used + chars[head].width <= (room + 1) / 2) used += chars[head++].width;
  size_t tail = chars.size();
  while (tail > head && used + chars[tail - 1].width <= room) used += chars[--tail].width;
  for (size_t i = 0; i < head; ++i) out.append(chars[i].bytes);
  out.append(kEllipsis);
  for (size_t i = tail; i < chars.size(); ++i) out.append(chars[i].bytes);
  return out;
}

std::vector<std::string> wrap_to_width(std::string_view text, size_t width) {
  if (width < 8) width = 8;
  std::vector<std::string> lines;
  std::string line;
  size_t line_width = 0;
  auto finish_line = [&] {
    line.resize(trimmed_length(line));
    lines.push_back(std::move(line));
    line.clear();
    line_width = 0;
  };

  // Each word keeps the space after it. A word that does not fit on the line
  // moves down whole, unless it holds a wide character: runs of wide
  // characters (text without spaces, such as Chinese) fill the line first and
  // break between characters. Spaces never start a new line by themselves.
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    size_t end = space == std::string_view::npos ? text.size() : space + 1;
    std::string_view word = text.substr(start, end - start);
    start = end;

    // By clusters, as the frame draws them: a line never ends inside
    // characters joined into one (an emoji family, a letter and its marks).
    std::vector<term::Grapheme> clusters;
    term::GraphemeIterator walk(word);
    for (term::Grapheme g; walk.next(g);) clusters.push_back(g);
    bool has_wide = false;
    for (const term::Grapheme& g : clusters) has_wide = has_wide || g.width >= 2;
    if (!has_wide && !line.empty() &&
        line_width + term::display_width(word.substr(0, trimmed_length(word))) > width)
      finish_line();

    for (const term::Grapheme& g : clusters) {
      const size_t w = static_cast<size_t>(g.width);
      if (g.text != " " && line_width + w > width) finish_line();
      line.append(g.text);
      line_width += w;
    }
  }
  size_t kept = trimmed_length(line);
  if (kept > 0) {
    line.resize(kept);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> wrap_parts_to_width(const std::vector<std::string>& parts, std::string_view separator,
                                             size_t width) {
  if (width < 8) width = 8;
  const size_t separator_width = text_width(separator);
  std::vector<std::string> lines;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!lines.empty() && text_width(lines.back()) + separator_width + text_width(part) <= width) {
      lines.back() += separator;
      lines.back() += part;
      continue;
    }
    for (std::string& line : wrap_to_width(part, width)) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quendral
