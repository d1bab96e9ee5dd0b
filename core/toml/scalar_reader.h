#pragma once
// Reading the spelling of single TOML scalars: numbers, and the UTF-8 checks
// and encoding that strings need.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/toml/value.h"

#include "core/base/utf8.h"

namespace quendral::toml {

struct NumberToken {
  bool is_float = false;
  Integer integer;
  Float floating;
  std::string error;  // empty when the spelling is a valid TOML number
};

// Reads an integer or float spelled as TOML allows: decimal with an optional
// sign and single underscores between digits, 0x/0o/0b without sign, floats
// with fraction and/or exponent, inf and nan with an optional sign.
NumberToken read_number(std::string_view token);

using quendral::first_invalid_utf8;

using quendral::append_utf8;

}  // namespace quendral::toml
