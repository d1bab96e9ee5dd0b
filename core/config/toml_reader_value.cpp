/*
 * Copies a parsed document value into a plain ReaderValue tree and builds the problems reported
 * about such a value. The copying walks the document recursively and overwrites its target in
 * place, so one target can serve many values. A problem starts at the value that caused it and is
 * then handed outward, gaining one key for each enclosing level and a place from the nearest level
 * that has one.
 */
#include "core/config/toml_reader_value.h"

#include <utility>
#include <vector>

namespace quendral {

namespace {

// Kinds without a case of their own count as DateTime, the same fallback that assign_reader_value
// takes, so a problem names the kind the readers would see.
ValueKind reader_kind(const toml::Value& value) {
  switch (value.kind()) {
    case toml::ValueKind::String: return ValueKind::String;
    case toml::ValueKind::Integer: return ValueKind::Integer;
    case toml::ValueKind::Float: return ValueKind::Float;
    case toml::ValueKind::Boolean: return ValueKind::Boolean;
    case toml::ValueKind::Array: return ValueKind::Array;
    case toml::ValueKind::Table: return ValueKind::Table;
    default: return ValueKind::DateTime;
  }
}

}  // namespace

std::optional<ValueSpan> value_span(const toml::Value& value) {
  if (!value.has_span()) return std::nullopt;
  return ValueSpan{value.span().begin, value.span().end};
}

void assign_reader_value(const toml::Value& value, ReaderValue& out) {
  out.span = value_span(value);
  // Only the Boolean case sets the flag, so a reused target would otherwise keep the one from its
  // previous value.
  out.flag = false;
  switch (value.kind()) {
    case toml::ValueKind::String:
      out.kind = ValueKind::String;
      out.text = *value.as_string();
      break;
    case toml::ValueKind::Integer:
      out.kind = ValueKind::Integer;
      out.text = value.as_integer()->text;
      break;
    case toml::ValueKind::Float:
      out.kind = ValueKind::Float;
      out.text = value.as_float()->text;
      break;
    case toml::ValueKind::Boolean:
      out.kind = ValueKind::Boolean;
      out.flag = *value.as_bool();
      out.text = out.flag ? "true" : "false";
      break;
    case toml::ValueKind::Array: {
      out.kind = ValueKind::Array;
      out.text.clear();
      const auto& items = value.as_array()->items;
      // Resizing keeps the elements already there along with their buffers. Their old contents do
      // no harm, because the recursive call overwrites every part of each element.
      out.items.resize(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) assign_reader_value(items[i], out.items[i]);
      out.entries.clear();
      // Returns here because the shared clearing after the switch would empty the items just
      // filled.
      return;
    }
    case toml::ValueKind::Table: {
      out.kind = ValueKind::Table;
      out.text.clear();
      out.items.clear();
      const toml::Table& table = *value.as_table();
      out.entries.resize(table.size());
      std::size_t i = 0;
      // The index follows the visiting order, so the entries end up in key order. The list was
      // sized from the table beforehand and is not grown here.
      table.for_each_by_key([&](const toml::Entry& e) {
        ReaderEntry& entry = out.entries[i++];
        entry.key = e.key;
        assign_reader_value(e.value, entry.value);
      });
      return;
    }
    default:
      out.kind = ValueKind::DateTime;
      out.text = value.as_datetime()->text;
      break;
  }
  out.items.clear();
  out.entries.clear();
}

ReaderValue to_reader_value(const toml::Value& value) {
  ReaderValue out;
  assign_reader_value(value, out);
  return out;
}

ReaderProblem type_problem_of(const toml::Value& value, std::string expected) {
  // Fills in only kind and span, which spares copying a whole array or table just to report its
  // type.
  ReaderValue kind_only;
  kind_only.kind = reader_kind(value);
  kind_only.span = value_span(value);
  return ReaderProblem::type(kind_only, std::move(expected));
}

ReaderProblem plain_problem_of(std::string text, const toml::Value& value) {
  ReaderProblem p;
  p.form = ReaderProblem::Form::Plain;
  p.plain = std::move(text);
  p.span = value_span(value);
  return p;
}

ReaderProblem number_problem_of(const toml::NumberProblem& problem, const toml::Value& value,
                                std::string expected) {
  if (problem.kind == toml::NumberProblem::Kind::Type) return type_problem_of(value, std::move(expected));
  // Any other number problem brings its own text, and the expectation goes unused.
  return plain_problem_of(problem.text, value);
}

ReaderProblem problem_under(ReaderProblem problem, std::string key, const toml::Value& value) {
  // Called from the innermost level outward: adding "b" and then "a" gives the path a, b.
  problem.key_path.insert(problem.key_path.begin(), std::move(key));
  // The first place found stays, so the problem points at the innermost value that has one.
  if (!problem.span) problem.span = value_span(value);
  return problem;
}

ReaderProblem problem_under(ReaderProblem problem, const toml::Entry& entry) {
  problem = problem_under(std::move(problem), entry.key, entry.value);
  // Comes after the value's own span has been tried, so the key is only the fallback.
  if (!problem.span && !entry.key_span.empty()) problem.span = ValueSpan{entry.key_span.begin, entry.key_span.end};
  return problem;
}

}  // namespace quendral
