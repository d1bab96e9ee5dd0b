#include "app/ui/key_hint_rows.h"

#include "app/ui/text_fit.h"

namespace quendral {

namespace {

constexpr std::string_view kBetween = " \u00B7 ";

// Key hints wrapped between keys, so that a key and what it does stay on
// one row; a key wider than the row alone is wrapped at its words.
std::vector<std::string> key_lines(std::string_view keys, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t from = 0; from <= keys.size();) {
    std::size_t to = keys.find(kBetween, from);
    if (to == std::string_view::npos) to = keys.size();
    const std::string_view key = keys.substr(from, to - from);
    from = to + kBetween.size();
    if (line.empty()) {
      line = std::string(key);
    } else if (text_width(line) + text_width(kBetween) + text_width(key) <= width) {
      line += std::string(kBetween) + std::string(key);
    } else {
      lines.push_back(std::move(line));
      line = std::string(key);
    }
    if (text_width(line) > width) {
      std::vector<std::string> pieces = wrap_to_width(line, width);
      line = pieces.empty() ? std::string() : std::move(pieces.back());
      if (!pieces.empty()) pieces.pop_back();
      for (std::string& piece : pieces) lines.push_back(std::move(piece));
    }
    if (to == keys.size()) break;
  }
  if (!line.empty()) lines.push_back(std::move(line));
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
  std::vector<std::string> lines = key_lines(keys, width);
  if (rows > 0 && lines.size() > rows) {
    std::string rest = lines[rows - 1];
    for (std::size_t i = rows; i < lines.size(); ++i) rest += std::string(kBetween) + lines[i];
    lines.resize(rows);
    lines.back() = cut_before_last_keys(rest, width, kept);
  }
  return lines;
}

}  // namespace quendral
