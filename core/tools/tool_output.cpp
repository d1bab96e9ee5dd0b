/*
 * Reads printed text in three separate ways. Disk use is found by parsing the output as JSON,
 * picking the Images entry and working out its byte count. Pull output is cut by an object that
 * keeps the unfinished tail between calls, so one object serves one stream, fed in order. A
 * version is found by cutting a line into words and testing each in turn. Output that cannot be
 * read gives an empty optional.
 */
#include "core/tools/tool_output.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/trim.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A RawSize that is negative, fractional or a text does not end the search; the text in Size is
// tried next.
std::optional<std::uint64_t> disk_use_of_entry(const nlohmann::json& entry) {
  if (entry.contains("RawSize")) {
    const nlohmann::json& raw = entry["RawSize"];
    if (raw.is_number_unsigned()) return raw.get<std::uint64_t>();
    if (raw.is_number_integer() && raw.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(raw.get<std::int64_t>());
  }
  if (!entry.contains("Size") || !entry["Size"].is_string()) return std::nullopt;
  const std::string size = entry["Size"].get<std::string>();
  // "512kB" is cut at its first letter into "512" and "KB", giving 512 * 1000 = 512000 bytes; the
  // units are decimal, not powers of 1024.
  std::size_t letter = 0;
  while (letter < size.size() && !((size[letter] >= 'a' && size[letter] <= 'z') || (size[letter] >= 'A' && size[letter] <= 'Z')))
    ++letter;
  const std::string number(trim(std::string_view(size).substr(0, letter)));
  const std::string unit = upper_ascii(trim(std::string_view(size).substr(letter)));
  double factor = 0;
  if (unit == "B") factor = 1;
  else if (unit == "KB") factor = 1e3;
  else if (unit == "MB") factor = 1e6;
  else if (unit == "GB") factor = 1e9;
  else if (unit == "TB") factor = 1e12;
  else return std::nullopt;
  // An empty number must be refused here: strtod would stop where it began, pass the end check
  // below and turn a bare "kB" into zero bytes.
  if (number.empty() || number.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || std::isnan(value)) return std::nullopt;
  const double bytes = std::trunc(value * factor);
  if (bytes <= 0) return 0;
  // Converting a double too large for the integer type is undefined, so such values stop at the
  // maximum. As a double, the literal is 2^64.
  if (bytes >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::optional<std::string> version_of_word(std::string_view word) {
  while (!word.empty() && (word.front() == 'v' || word.front() == 'V')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == ':' || word.back() == '.')) word.remove_suffix(1);
  // The ends are stripped before these tests: "v7.1:" passes as "7.1", while "7." has lost its
  // only dot and is refused.
  if (word.empty() || word.front() < '0' || word.front() > '9') return std::nullopt;
  if (word.find('.') == std::string_view::npos) return std::nullopt;
  return std::string(word);
}

}  // namespace

std::optional<std::uint64_t> images_disk_use_from_json(std::string_view output) {
  std::vector<nlohmann::json> entries;
  nlohmann::json whole = nlohmann::json::parse(output, nullptr, false);
  if (!whole.is_discarded() && whole.is_array()) {
    for (nlohmann::json& e : whole) entries.push_back(std::move(e));
  } else {
    std::string_view rest = output;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
      // A final newline leaves nothing to parse, but a blank line between objects fails and voids
      // the whole answer.
      if (value.is_discarded()) return std::nullopt;
      entries.push_back(std::move(value));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  for (const nlohmann::json& entry : entries)
    if (entry.is_object() && entry.contains("Type") && entry["Type"] == "Images") return disk_use_of_entry(entry);
  return std::nullopt;
}

std::vector<std::string> PullLines::feed(std::string_view bytes) {
  pending_ += to_valid_utf8(bytes);
  std::vector<std::string> lines;
  const std::size_t last_end = pending_.find_last_of("\r\n");
  if (last_end == std::string::npos) return lines;
  std::string_view done = std::string_view(pending_).substr(0, last_end + 1);
  while (!done.empty()) {
    const std::size_t end = done.find_first_of("\r\n");
    const std::string_view piece = trim(done.substr(0, end));
    if (!piece.empty()) lines.emplace_back(piece);
    done.remove_prefix(end + 1);
  }
  // Erased only after the loop, because the pieces are views into this buffer until emplace_back
  // copies them.
  pending_.erase(0, last_end + 1);
  return lines;
}

std::optional<std::string> version_token(std::string_view line) {
  std::size_t at = 0;
  std::size_t word_start = 0;
  auto take = [&](std::size_t end) { return version_of_word(line.substr(word_start, end - word_start)); };
  while (at < line.size()) {
    const Utf8Sequence seq = decode_utf8_at(line, at);
    const std::size_t length = seq.length == 0 ? 1 : seq.length;
    const char32_t c = seq.code_point;
    // "tool (v2.10), x" gives "tool", then an empty word, then "v2.10", which is returned as
    // "2.10".
    if (seq.length != 0 && (is_unicode_space(c) || c == '(' || c == ')' || c == ',')) {
      if (auto version = take(at)) return version;
      word_start = at + length;
    }
    at += length;
  }
  return take(line.size());
}

}  // namespace quendral
