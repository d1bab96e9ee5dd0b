#pragma once
// What the page preparation records about each content stream it handles,
// and the hidden-text mask it applies to one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::pdf {

struct ContentStats {
  std::uint64_t weight = 0;    // syntax_cost with words weighted, plus length / 120
  std::uint64_t do_count = 0;  // standalone "Do" operators
  // Every name token and how often it occurs; only when do_count > 0, the
  // content holds no "#", and there are at most 1,024 distinct names.
  std::optional<std::map<std::string, std::uint64_t>> names;
};

// One byte per text-showing operation (Tj, TJ, ' and ") of one content
// stream, in order: 1 when it draws hidden text.
using HiddenTextMask = std::vector<std::uint8_t>;

ContentStats content_stats(std::string_view content);

}  // namespace quendral::pdf
