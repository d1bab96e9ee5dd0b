#pragma once
// The common way of reading a record of config.toml (a section or an entry):
// fields by name from a table, by position from an array. Only the readers of
// this folder include it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/reader_value.h"
#include "core/config/toml_reader_value.h"
#include "core/toml/number.h"
#include "core/toml/value.h"

namespace quendral {

template <class T>
struct RecordField {
  std::string_view name;
  // Reads the value into the record; a problem without the field's name.
  std::function<std::optional<ReaderProblem>(const toml::Value&, T&)> read;
};

// A field whose value `reader` turns into the member.
template <class T, class M, class Reader>
RecordField<T> record_field(std::string_view name, M T::*member, Reader reader) {
  return {name, [member, reader](const toml::Value& value, T& out) -> std::optional<ReaderProblem> {
            auto read = reader(value);
            if (!read) return std::move(read).problem();
            out.*member = std::move(read).value();
            return std::nullopt;
          }};
}

// A value given for a key that names no field: nothing, unless a number
// inside it could not be held by any reader.
inline std::optional<ReaderProblem> skipped_problem(const toml::Value& value) {
  if (auto overflow = toml::overflow_inside(value)) return plain_problem_of(overflow->text, value);
  return std::nullopt;
}

// Reads `value` as the record `type_name` over `out`, which holds the
// defaults. The first problem ends the reading, with the field's name put in
// front of its key path.
template <class T>
std::optional<ReaderProblem> read_record(const toml::Value& value, std::string_view type_name,
                                         const std::vector<RecordField<T>>& fields, T& out) {
  if (const toml::Table* table = value.as_table()) {
    for (const toml::Entry* entry : table->by_key()) {
      const RecordField<T>* field = nullptr;
      for (const auto& f : fields)
        if (f.name == entry->key) field = &f;
      if (!field) {
        if (auto p = skipped_problem(entry->value)) return problem_under(std::move(*p), *entry);
        continue;
      }
      if (auto p = field->read(entry->value, out))
        return problem_under(std::move(*p), *entry);
    }
    return std::nullopt;
  }
  if (const toml::Array* array = value.as_array()) {
    for (std::size_t i = 0; i < array->items.size() && i < fields.size(); ++i)
      if (auto p = fields[i].read(array->items[i], out))
        return problem_under(std::move(*p), std::string(fields[i].name), array->items[i]);
    return std::nullopt;
  }
  return type_problem_of(value, "struct " + std::string(type_name));
}

}  // namespace quendral
