#include "core/text/folded_search.h"

#include <algorithm>

#include "core/base/utf8.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

// The length of the UTF-8 sequence at `at`; 1 for a byte that starts none
// (it then stands for itself).
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const std::size_t length = decode_utf8_at(text, at).length;
  return length == 0 ? 1 : length;
}

// Lowers `text` character by character; `starts` (when given) receives,
// for each character, its start in the copy and in the text, and at last
// both ends.
std::string lower_with_map(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>* starts) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (starts) starts->emplace_back(out.size(), at);
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte));
      ++at;
      continue;
    }
    const std::size_t length = sequence_length(text, at);
    const std::string_view character = text.substr(at, length);
    if (length == 1)
      out += character;  // a broken byte stays as it is
    else
      out += lower_case(character);
    at += length;
  }
  if (starts) starts->emplace_back(out.size(), text.size());
  return out;
}

}  // namespace

std::string lower_case_by_character(std::string_view text) { return lower_with_map(text, nullptr); }

std::vector<std::pair<std::size_t, std::size_t>> folded_matches(std::string_view line,
                                                                std::string_view lowered_needle) {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  if (lowered_needle.empty() || line.empty()) return matches;
  std::vector<std::pair<std::size_t, std::size_t>> starts;
  const std::string lowered = lower_with_map(line, &starts);
  // The line offset of a character start in the copy, or npos inside one.
  auto line_offset = [&](std::size_t copy_at) {
    auto it = std::lower_bound(starts.begin(), starts.end(), std::pair{copy_at, std::size_t{0}});
    return it != starts.end() && it->first == copy_at ? it->second : std::string::npos;
  };
  std::size_t from = 0;
  while (from <= lowered.size()) {
    const std::size_t hit = lowered.find(lowered_needle, from);
    if (hit == std::string::npos) break;
    const std::size_t begin = line_offset(hit);
    const std::size_t end = line_offset(hit + lowered_needle.size());
    if (begin != std::string::npos && end != std::string::npos) matches.emplace_back(begin, end);
    from = hit + lowered_needle.size();
  }
  return matches;
}

}  // namespace quendral
