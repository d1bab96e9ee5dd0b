#pragma once
// The seam between the TOML document and the readers of typed values of
// config.toml (themes, styles, the glyph set): the loader hands a value over
// as a ReaderValue tree, and a reader gives back either its typed value or a
// ReaderProblem, which the loader turns into a message with the line of the
// offending value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/message.h"

namespace quendral {

enum class ValueKind { String, Integer, Float, Boolean, DateTime, Array, Table };

// Byte range of a value in the text of config.toml.
struct ValueSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const ValueSpan&) const = default;
};

struct ReaderEntry;

// One value as the TOML document holds it: its kind, and what the readers
// need of it. Tables keep their entries in the document's table order.
struct ReaderValue {
  ValueKind kind = ValueKind::Table;
  std::string text;                  // String: the contents; other scalars: the written form
  bool flag = false;                 // Boolean: the value
  std::vector<ReaderValue> items;    // Array: the elements
  std::vector<ReaderEntry> entries;  // Table: key and value, in table order
  std::optional<ValueSpan> span;     // where the value stands, when known

  static ReaderValue string(std::string s);
  static ReaderValue boolean(bool b);
  static ReaderValue integer(std::string written);
  static ReaderValue floating(std::string written);
  static ReaderValue date_time(std::string written);
  static ReaderValue array(std::vector<ReaderValue> items);
  static ReaderValue table(std::vector<ReaderEntry> entries);
  ReaderValue at(ValueSpan where) &&;  // the same value, placed at `where`
};

struct ReaderEntry {
  std::string key;
  ReaderValue value;
};

// What a reader found wrong with a value. A type problem names what was found
// and what the key takes (the expectation: "a string", "a boolean",
// "struct Theme", ...); a plain problem is a finished text such as
// "duplicate field `fg`".
struct ReaderProblem {
  enum class Form { Type, Plain };

  Form form = Form::Plain;
  std::string found;                  // Type: a word for the kind that was found
  std::string expected;               // Type: the expectation
  std::string plain;                  // Plain: the text
  std::vector<std::string> key_path;  // outermost key first
  std::optional<ValueSpan> span;      // the offending value's place, when known

  static ReaderProblem type(const ReaderValue& found, std::string expected);
  static ReaderProblem duplicate_field(std::string_view field, const ReaderValue& value);

  // Puts `key` in front of the key path and, when no place is known yet,
  // takes the place of `value` (the value that `key` holds).
  ReaderProblem under(std::string key, const ReaderValue& value) &&;

  // "invalid type: string, expected a boolean", or the plain text.
  std::string text() const;
  // The key path joined with ".", as the messages show it.
  std::string dotted_key() const;
  // The catalog message the user sees: chosen by the expectation of a type
  // problem ("config.must_text", "config.must_bool", "config.must_table", ...),
  // "config.wrong" with the text for any other problem.
  Message message() const;

  bool operator==(const ReaderProblem&) const = default;
};

// A reader's answer: the value or a problem.
template <class T>
class [[nodiscard]] ReadResult {
 public:
  ReadResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  ReadResult(ReaderProblem problem) : v_(std::in_place_index<1>, std::move(problem)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  const ReaderProblem& problem() const& { return std::get<1>(v_); }
  ReaderProblem&& problem() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, ReaderProblem> v_;
};

}  // namespace quendral
