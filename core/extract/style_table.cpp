/*
 * Settles a style's visibility by walking from the named entry up its `based_on` links until one
 * says Hidden or Shown; the limit on steps is what ends a cycle.
 */
#include "core/extract/style_table.h"

namespace quendral {
namespace {

constexpr std::size_t kLongestStyleName = 256;
constexpr int kLongestChain = 32;

}  // namespace

StyleVisibility style_hidden(const StyleTable& table, std::string_view name) {
  for (int looked = 0; looked < kLongestChain && !table.empty(); ++looked) {
    if (name.size() > kLongestStyleName) break;
    const auto it = table.find(name);
    if (it == table.end()) break;
    if (it->second.hidden != StyleVisibility::Undecided) return it->second.hidden;
    if (!it->second.based_on) break;
    name = *it->second.based_on;
  }
  return StyleVisibility::Undecided;
}

}  // namespace quendral
