#pragma once
// The protocol's JSON writer: compact text appended to one buffer, members in
// the order the caller writes them, commas placed by the writer.
//
// Strings escape the quotation mark, the backslash and the characters below
// U+0020 (\b \t \n \f \r, the others as \u00xx); every other character goes
// out as its UTF-8 bytes. Numbers are written by std::to_chars: integers in
// decimal, floats in the shortest form that reads back as the same value
// (a 32-bit 0.8 is 0.8).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral::helper {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member's name and its colon; the member's value is written next.
  void key(std::string_view name);

  // Text is UTF-8 by contract; a broken sequence is written as U+FFFD so
  // that the line stays readable.
  void string(std::string_view text);
  // Fails with "path contains invalid UTF-8 characters", writing nothing,
  // when the path's bytes are not UTF-8.
  Result<void> path(const std::filesystem::path& path);
  // The same for a path given as its bytes.
  Result<void> path_bytes(std::string_view bytes);
  void number(std::uint64_t n);
  void boolean(bool b);
  void null();
  // Not finite: null.
  void f32(float v);
  void f64(double v);
  // None: null.
  void string_or_null(const std::optional<std::string>& text);
  void number_or_null(const std::optional<std::uint64_t>& n);

 private:
  void before_value();

  std::string& out_;
  std::vector<bool> empty_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

// The failure of a path that is not UTF-8.
Error path_not_utf8();

}  // namespace quendral::helper
