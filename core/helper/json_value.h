#pragma once
// One JSON value of a helper line as the line gave it: the members of an
// object in line order with repeated names kept (so that a reader can refuse
// them), and numbers in the three classes that the lexer tells apart.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral::helper {

struct JsonMember;

struct JsonValue {
  enum class Kind : std::uint8_t {
    null,
    boolean,
    unsigned_integer,  // 0 to 18446744073709551615
    negative_integer,  // -9223372036854775808 to -1 (and -0)
    floating,          // a fraction, an exponent, or an integer beyond both ranges
    string,
    array,
    object,
  };

  Kind kind = Kind::null;
  bool flag = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0;
  std::string text;  // a string's text; a floating number as written
  std::vector<JsonValue> elements;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Deeper nesting than this refuses a line.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Reads one protocol line: one JSON value with nothing but white space
// (space, tab, line feed, carriage return) around it. Refused: broken JSON,
// bytes that are not UTF-8, raw control characters in strings, lone
// surrogates, anything after the value, and nesting deeper than 128 levels.
Result<JsonValue> parse_json_line(std::string_view line);

}  // namespace quendral::helper
