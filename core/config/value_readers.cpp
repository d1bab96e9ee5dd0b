// The readers of single values of config.toml: texts, booleans, numbers,
// lists of texts and tables of texts.

#include <utility>

#include "core/config/section_readers.h"
#include "core/config/toml_reader_value.h"
#include "core/toml/number.h"

namespace quendral {

namespace {

// The checked reader handed in decides both type and range, and its problem is worded against
// `expected`. So the cast sees only values that reader let through, and each caller has to pair T
// with a reader whose results fit it.
template <class T, class Read>
ReadResult<T> number(const toml::Value& value, Read read, const char* expected) {
  auto got = read(value);
  if (!got.ok()) return number_problem_of(got.problem, value, expected);
  return static_cast<T>(*got.value);
}

// A list element or a text that is not a string: a type problem, unless it
// is a number that no reader could hold.
ReaderProblem not_text(const toml::Value& value, const char* expected) {
  // Overflow is looked for before the type problem, so that a number too large to hold is reported
  // as that and not as a mere wrong type. Other kinds of value skip the search.
  if (value.is_integer() || value.is_float())
    if (auto overflow = toml::overflow_inside(value)) return plain_problem_of(overflow->text, value);
  return type_problem_of(value, expected);
}

// The first element that is not a string ends the reading and the texts gathered so far are
// dropped; an empty array gives an empty list.
ReadResult<std::vector<std::string>> read_list(const toml::Value& value, const char* element_expected) {
  const toml::Array* array = value.as_array();
  if (!array) return type_problem_of(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(array->items.size());
  for (const auto& item : array->items) {
    const std::string* text = item.as_string();
    if (!text) return not_text(item, element_expected);
    out.push_back(*text);
  }
  return out;
}

}  // namespace

ReadResult<std::string> read_text_value(const toml::Value& value) {
  if (const std::string* text = value.as_string()) return *text;
  return not_text(value, "a string");
}

// not_text serves here as well: a number in place of true or false is first checked for overflow,
// then reported as not being "a boolean".
ReadResult<bool> read_bool_value(const toml::Value& value) {
  if (const bool* flag = value.as_bool()) return *flag;
  return not_text(value, "a boolean");
}

ReadResult<std::uint32_t> read_u32_value(const toml::Value& value) {
  return number<std::uint32_t>(value, toml::read_u32, "u32");
}

ReadResult<std::uint64_t> read_u64_value(const toml::Value& value) {
  return number<std::uint64_t>(value, toml::read_u64, "u64");
}

ReadResult<std::uint64_t> read_usize_value(const toml::Value& value) {
  return number<std::uint64_t>(value, toml::read_usize, "usize");
}

ReadResult<float> read_f32_value(const toml::Value& value) {
  return number<float>(value, toml::read_f32, "f32");
}

ReadResult<std::vector<std::string>> read_path_list(const toml::Value& value) {
  return read_list(value, "path string");
}

ReadResult<std::vector<std::string>> read_text_list(const toml::Value& value) {
  return read_list(value, "a string");
}

// Each value goes through read_text_value, and its problem is handed to problem_under with the
// entry it arose in. The first problem ends the reading. emplace leaves a key that is already
// there alone, so of two equal keys the first would win.
ReadResult<std::map<std::string, std::string>> read_text_table(const toml::Value& value) {
  const toml::Table* table = value.as_table();
  if (!table) return type_problem_of(value, "a map");
  std::map<std::string, std::string> out;
  for (const auto& entry : table->entries) {
    auto text = read_text_value(entry.value);
    if (!text) return problem_under(std::move(text).problem(), entry);
    out.emplace(entry.key, std::move(text).value());
  }
  return out;
}

}  // namespace quendral
