/*
 * Reads property lines into a map by name, then fills the facts from it, so the order of the lines
 * does not matter. A missing property reads as empty text, which becomes 0 in a numeric field.
 */
#include "core/history/zfs_property_lines.h"

#include <charconv>
#include <map>

#include "core/base/trim.h"

namespace quendral::history {

namespace {

std::uint64_t number(std::string_view text) {
  text = trim(text);
  // from_chars accepts no leading plus sign, so one is taken off first.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits that fit in 64 bits: "4096" gives 4096, while "12K", "-" and an
  // overflowing value give 0.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

ZfsProperties parse_zfs_properties(std::string_view output) {
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos) values[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  const auto value = [&](std::string_view name) -> std::string_view {
    const auto it = values.find(name);
    // The view points into the map, which no longer changes once the lines are read.
    return it == values.end() ? std::string_view() : std::string_view(it->second);
  };
  ZfsProperties facts;
  facts.compression = std::string(trim(value("compression")));
  std::string_view ratio = trim(value("compressratio"));
  while (ratio.ends_with('x')) ratio.remove_suffix(1);
  facts.compress_ratio = std::string(ratio);
  facts.used = number(value("used"));
  facts.available = number(value("available"));
  facts.referenced = number(value("referenced"));
  facts.quota = number(value("quota"));
  facts.refquota = number(value("refquota"));
  return facts;
}

}  // namespace quendral::history
