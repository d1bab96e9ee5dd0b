#pragma once
// Reading a record (a struct of config.toml, such as a theme or a glyph set)
// from a ReaderValue: fields by name from a table, by position from an array.

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/reader_value.h"

namespace quendral {

// Reads `value` as the record `type_name` of `FieldCount` fields over `out`,
// which holds the defaults. `index_of(key)` gives the position of the field
// a key names, or nothing; `read_field(position, value, out)` reads one
// field and gives a problem without the field's name. A key given twice is a
// problem; a key that names no field is passed over. The first problem ends
// the reading; from a table it comes with the key put in front of its path.
template <std::size_t FieldCount, class T, class IndexOf, class ReadField>
std::optional<ReaderProblem> read_value_record(const ReaderValue& value, std::string_view type_name, IndexOf index_of,
                                               ReadField read_field, T& out) {
  if (value.kind == ValueKind::Array) {
    for (std::size_t i = 0; i < value.items.size() && i < FieldCount; ++i)
      if (auto p = read_field(i, value.items[i], out)) return p;
    return std::nullopt;
  }
  if (value.kind != ValueKind::Table) return ReaderProblem::type(value, "struct " + std::string(type_name));
  std::bitset<FieldCount> seen;
  for (const auto& e : value.entries) {
    std::optional<std::size_t> i = index_of(e.key);
    if (!i) {
      if (auto p = skipped_value_problem(e.value)) return std::move(*p).under(e.key, e.value);
      continue;
    }
    if (seen[*i]) return ReaderProblem::duplicate_field(e.key, e.value);
    seen[*i] = true;
    if (auto p = read_field(*i, e.value, out)) return std::move(*p).under(e.key, e.value);
  }
  return std::nullopt;
}

}  // namespace quendral
