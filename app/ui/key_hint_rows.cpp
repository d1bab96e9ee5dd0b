#include "app/ui/key_hint_rows.h"

#include "app/ui/text_fit.h"

namespace quendral {

namespace {

constexpr std::string_view kBetween = " \u00B7 ";
// What a row that breaks between two keys ends with, so that no part of the
// keys is lost at the break.
constexpr std::string_view kRowEnd = " \u00B7";

struct KeyRow {
  std::string text;
  bool more_keys = false;  // the row breaks between keys, more on the next
};

// Key hints wrapped between keys, so that a key and what it does stay on
// one row; a key wider than the row alone is wrapped at its words. A row
// that breaks between keys keeps room for the mark that ends it.
std::vector<KeyRow> key_lines(std::string_view keys, std::size_t width) {
  std::vector<KeyRow> lines;
  std::string line;
  for (std::size_t from = 0; from <= keys.size();) {
    std::size_t to = keys.find(kBetween, from);
    if (to == std::string_view::npos) to = keys.size();
    const std::string_view key = keys.substr(from, to - from);
    from = to + kBetween.size();
    const std::size_t row_end = to == keys.size() ? 0 : text_width(kRowEnd);
    if (line.empty()) {
      line = std::string(key);
    } else if (text_width(line) + text_width(kBetween) + text_width(key) + row_end <= width) {
      line += std::string(kBetween) + std::string(key);
    } else {
      lines.push_back({std::move(line), true});
      line = std::string(key);
    }
    if (text_width(line) > width) {
      std::vector<std::string> pieces = wrap_to_width(line, width);
      line = pieces.empty() ? std::string() : std::move(pieces.back());
      if (!pieces.empty()) pieces.pop_back();
      for (std::string& piece : pieces) lines.push_back({std::move(piece), false});
    }
    if (to == keys.size()) break;
  }
  if (!line.empty()) lines.push_back({std::move(line), false});
  return lines;
}

}  // namespace

std::string cut_before_last_keys(std::string_view keys, std::size_t width, std::size_t kept) {
  for (; kept > 0; --kept) {
    std::size_t at = std::string_view::npos;
    for (std::size_t n = 0, from = keys.size(); n < kept; ++n) {
      at = from == 0 ? std::string_view::npos : keys.rfind(kBetween, from - 1);
      if (at == std::string_view::npos) break;
      from = at;
    }
    if (at == std::string_view::npos || at == 0) continue;
    const std::string_view last = keys.substr(at);
    const std::size_t last_width = text_width(last);
    if (last_width < width) return pad_or_cut_to_width(keys.substr(0, at), width - last_width) + std::string(last);
  }
  return pad_or_cut_to_width(keys, width);
}

std::vector<std::string> key_hint_rows(std::string_view keys, std::size_t width, std::size_t rows, std::size_t kept) {
  std::vector<KeyRow> lines = key_lines(keys, width);
  if (rows > 0 && lines.size() > rows) {
    std::string rest = lines[rows - 1].text;
    for (std::size_t i = rows; i < lines.size(); ++i)
      rest += std::string(lines[i - 1].more_keys ? kBetween : " ") + lines[i].text;
    lines.resize(rows);
    lines.back() = {cut_before_last_keys(rest, width, kept), false};
  }
  std::vector<std::string> shown;
  shown.reserve(lines.size());
  for (KeyRow& line : lines) {
    if (line.more_keys && text_width(line.text) + text_width(kRowEnd) <= width) line.text += kRowEnd;
    shown.push_back(std::move(line.text));
  }
  return shown;
}

}  // namespace quendral
