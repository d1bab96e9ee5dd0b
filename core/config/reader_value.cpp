/*
 * Builds ReaderValue trees node by node and carries what is wrong in them to a user message. A
 * problem starts at the faulty value with that value's span; each enclosing level then adds its
 * key through under, so the path grows from the inside out. message finally picks a catalog text
 * by the words of the expectation, which makes those words part of the contract with the readers.
 * Apart from this, skipped_value_problem walks a tree for numbers out of range.
 */
#include "core/config/reader_value.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/base/hex_digit.h"

namespace quendral {

ReaderValue ReaderValue::string(std::string s) {
  ReaderValue v;
  v.kind = ValueKind::String;
  v.text = std::move(s);
  return v;
}

ReaderValue ReaderValue::boolean(bool b) {
  ReaderValue v;
  v.kind = ValueKind::Boolean;
  v.flag = b;
  // Scalars other than strings carry their written form in text, so the word is set beside the
  // flag.
  v.text = b ? "true" : "false";
  return v;
}

// The number stays unparsed, so one too large for every integer type still gets here and can be
// judged later by skipped_value_problem.
ReaderValue ReaderValue::integer(std::string written) {
  ReaderValue v;
  v.kind = ValueKind::Integer;
  v.text = std::move(written);
  return v;
}

ReaderValue ReaderValue::floating(std::string written) {
  ReaderValue v;
  v.kind = ValueKind::Float;
  v.text = std::move(written);
  return v;
}

ReaderValue ReaderValue::date_time(std::string written) {
  ReaderValue v;
  v.kind = ValueKind::DateTime;
  v.text = std::move(written);
  return v;
}

ReaderValue ReaderValue::array(std::vector<ReaderValue> items) {
  ReaderValue v;
  v.kind = ValueKind::Array;
  v.items = std::move(items);
  return v;
}

ReaderValue ReaderValue::table(std::vector<ReaderEntry> entries) {
  ReaderValue v;
  v.kind = ValueKind::Table;
  v.entries = std::move(entries);
  return v;
}

// Callable on a temporary only, so it chains onto a factory, as in
// ReaderValue::boolean(true).at(span), and moves the tree instead of copying it.
ReaderValue ReaderValue::at(ValueSpan where) && {
  span = where;
  return std::move(*this);
}

namespace {

// Never shown to the user: the loader words type problems by their
// expectation alone. The value's own text is left out on purpose, so that a
// string that happens to contain "expected " cannot be mistaken for one.
const char* kind_word(ValueKind kind) {
  switch (kind) {
    case ValueKind::String: return "string";
    case ValueKind::Integer: return "integer";
    case ValueKind::Float: return "floating point";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::DateTime: return "datetime";
    case ValueKind::Array: return "sequence";
    case ValueKind::Table: return "map";
  }
  // Reached only by a kind outside the enumerators, as the switch names each of them.
  return "value";
}

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace

ReaderProblem ReaderProblem::type(const ReaderValue& found, std::string expected) {
  ReaderProblem p;
  p.form = Form::Type;
  p.found = kind_word(found.kind);
  p.expected = std::move(expected);
  p.span = found.span;
  return p;
}

ReaderProblem ReaderProblem::duplicate_field(std::string_view field, const ReaderValue& value) {
  ReaderProblem p;
  p.form = Form::Plain;
  p.plain = "duplicate field `" + std::string(field) + "`";
  p.span = value.span;
  return p;
}

ReaderProblem ReaderProblem::plain_text(std::string text, const ReaderValue& value) {
  ReaderProblem p;
  p.form = Form::Plain;
  p.plain = std::move(text);
  p.span = value.span;
  return p;
}

namespace {

// Whether a TOML integer in its written form (sign, "0x"/"0o"/"0b" prefix,
// underscores between digits) fits a signed or unsigned 128-bit number.
bool integer_fits_128_bits(std::string_view written) {
  bool negative = false;
  if (!written.empty() && (written.front() == '+' || written.front() == '-')) {
    negative = written.front() == '-';
    written.remove_prefix(1);
  }
  unsigned base = 10;
  // Needs a character after the prefix, so a lone "0" stays decimal.
  if (written.size() > 2 && written[0] == '0') {
    if (written[1] == 'x') base = 16;
    if (written[1] == 'o') base = 8;
    if (written[1] == 'b') base = 2;
    if (base != 10) written.remove_prefix(2);
  }
  unsigned __int128 magnitude = 0;
  const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  for (char c : written) {
    if (c == '_') continue;
    const int value = hex_digit_value(c);
    // A character that is no digit gets the value of base, so the one test below catches it as
    // well as a digit too high for the base, such as 9 in octal.
    const unsigned digit = value < 0 ? base : unsigned(value);
    if (digit >= base) return true;  // not a number this reader judges
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With a max of 255
    // and base 10, 25 followed by 5 passes as (255 - 5) / 10 = 25, while 25 followed by 6 fails as
    // (255 - 6) / 10 = 24.
    if (magnitude > (max - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // Negative numbers reach down to -2^127.
  if (negative) return magnitude <= (static_cast<unsigned __int128>(1) << 127);
  return true;
}

// A float written as a finite number whose value is beyond the finite range.
bool float_overflows(const std::string& written) {
  std::string digits;
  // strtod stops at an underscore and would read "1_000.5" as 1.
  for (char c : written)
    if (c != '_') digits.push_back(c);
  if (digits.find("inf") != std::string::npos || digits.find("nan") != std::string::npos) return false;
  // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
  // earlier call has to go first.
  errno = 0;
  double d = std::strtod(digits.c_str(), nullptr);
  // ERANGE can also mean a result too close to zero: "1e-400" may set it but is not infinite,
  // while "1e400" is both.
  return errno == ERANGE && std::isinf(d);
}

}  // namespace

// Goes depth first and stops at the first number out of range. The problem has the span of that
// number itself and an empty key path; the keys on the way down are not added.
std::optional<ReaderProblem> skipped_value_problem(const ReaderValue& value) {
  switch (value.kind) {
    case ValueKind::Integer:
      if (!integer_fits_128_bits(value.text)) return ReaderProblem::plain_text("integer number overflowed", value);
      return std::nullopt;
    case ValueKind::Float:
      if (float_overflows(value.text)) return ReaderProblem::plain_text("floating-point number overflowed", value);
      return std::nullopt;
    case ValueKind::Array:
      for (const auto& item : value.items)
        if (auto p = skipped_value_problem(item)) return p;
      return std::nullopt;
    case ValueKind::Table:
      for (const auto& e : value.entries)
        if (auto p = skipped_value_problem(e.value)) return p;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

ReaderProblem ReaderProblem::under(std::string key, const ReaderValue& value) && {
  // Called from the innermost key outwards, so each new key goes in front: under("b") and then
  // under("a") give the path a, b.
  key_path.insert(key_path.begin(), std::move(key));
  // A span already set lies deeper and is more exact, so outer levels leave it alone.
  if (!span) span = value.span;
  return std::move(*this);
}

std::string ReaderProblem::text() const {
  if (form == Form::Type) return "invalid type: " + found + ", expected " + expected;
  return plain;
}

// Keys are joined without quoting, so a key with a dot in it looks the same as two keys.
std::string ReaderProblem::dotted_key() const {
  std::string out;
  for (const auto& k : key_path) {
    if (!out.empty()) out += '.';
    out += k;
  }
  return out;
}

Message ReaderProblem::message() const {
  std::string key = dotted_key();
  if (form == Form::Type) {
    // The tests are case-sensitive substring matches and the first hit wins, so their order
    // matters and a struct's name takes part too: "struct Theme" ends at must_table, "u32" at
    // must_number. An expectation with none of the words, such as "unit", falls through to
    // config.wrong.
    const std::string_view after = expected;
    if (contains(after, "string")) return Message("config.must_text", {{"key", key}});
    if (contains(after, "bool")) return Message("config.must_bool", {{"key", key}});
    for (std::string_view word : {"integer", "i64", "u64", "u32", "u16", "u8", "usize", "f64", "f32", "float", "number"})
      if (contains(after, word)) return Message("config.must_number", {{"key", key}});
    if (contains(after, "sequence")) return Message("config.must_list", {{"key", key}});
    if (contains(after, "map") || contains(after, "struct")) return Message("config.must_table", {{"key", key}});
  }
  return Message("config.wrong", {{"key", key}, {"why", text()}});
}

}  // namespace quendral
