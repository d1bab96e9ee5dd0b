#pragma once
// Why a text is not TOML, and where.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral::toml {

struct ParseError {
  std::string message;      // one line, such as "duplicate key `name`"
  std::size_t offset = 0;   // byte offset of the fault in the text
  std::size_t line = 1;     // 1-based
  std::size_t column = 1;   // 1-based, in characters

  // The full report: "TOML parse error at line L, column C", then the line
  // quoted with a caret under the column, then the message.
  std::string display(std::string_view text) const;
};

}  // namespace quendral::toml
