#pragma once
// Whether a word-processing style hides its text. Styles inherit from the
// style they are based on, so the answer may lie several styles up.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quendral {

enum class StyleVisibility { Hidden, Shown, Undecided };

struct StyleEntry {
  std::optional<std::string> based_on;  // the style this one inherits from
  // What the style itself says; Undecided when it says nothing.
  StyleVisibility hidden = StyleVisibility::Undecided;
};

struct StyleNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

using StyleTable = std::unordered_map<std::string, StyleEntry, StyleNameHash, std::equal_to<>>;

// Hidden, Shown or Undecided, following `based_on` up to 32 styles: a
// missing style, a name over 256 bytes, a chain without a decision and a
// cycle give Undecided. Allocates nothing.
StyleVisibility style_hidden(const StyleTable& table, std::string_view name);

}  // namespace quendral
