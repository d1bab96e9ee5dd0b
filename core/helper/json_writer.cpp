/*
 * Builds JSON text by appending to a buffer the caller owns and must keep alive. Values and keys
 * pass through before_value, which places commas from a stack of one flag per open container.
 * Callers must pair every begin with its end and write a key before each value in an object.
 */
#include "core/helper/json_writer.h"

#include <charconv>
#include <cmath>

#include "core/base/utf8.h"
#include "core/text/json_string.h"

namespace quendral::helper {

namespace {

template <class Number>
void append_number(std::string& out, Number n) {
  // 32 bytes hold the longest number written here: 20 digits for a 64-bit integer, 24 characters
  // for a double.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

}  // namespace

Error path_not_utf8() { return Error::message("helper.path_not_utf8"); }

// For {"a":1,"b":2}, key "a" clears the empty flag, 1 follows its colon without a comma, and key
// "b" finds the flag cleared and writes one.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  empty_.push_back(true);
}

void JsonWriter::end_object() {
  out_ += '}';
  empty_.pop_back();
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  empty_.push_back(true);
}

void JsonWriter::end_array() {
  out_ += ']';
  empty_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  if (is_valid_utf8(text))
    append_json_string(out_, text);
  else
    append_json_string(out_, to_valid_utf8(text));
}

Result<void> JsonWriter::path(const std::filesystem::path& path) { return path_bytes(path.native()); }

Result<void> JsonWriter::path_bytes(std::string_view bytes) {
  // Checked before before_value, so a refusal adds no comma and a key already written still waits
  // for its value.
  if (!is_valid_utf8(bytes)) return path_not_utf8();
  before_value();
  append_json_string(out_, bytes);
  return {};
}

void JsonWriter::number(std::uint64_t n) {
  before_value();
  append_number(out_, n);
}

void JsonWriter::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::f32(float v) {
  // null() calls before_value itself; calling it here first would put a comma after the colon.
  if (!std::isfinite(v)) return null();
  before_value();
  append_number(out_, v);
}

void JsonWriter::f64(double v) {
  if (!std::isfinite(v)) return null();
  before_value();
  append_number(out_, v);
}

void JsonWriter::string_or_null(const std::optional<std::string>& text) {
  if (text)
    string(*text);
  else
    null();
}

void JsonWriter::number_or_null(const std::optional<std::uint64_t>& n) {
  if (n)
    number(*n);
  else
    null();
}

}  // namespace quendral::helper
