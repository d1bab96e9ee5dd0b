#include "core/config/toml_reader_value.h"

#include <utility>
#include <vector>

namespace quendral {

namespace {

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

ReaderValue to_reader_value(const toml::Value& value) {
  ReaderValue out;
  switch (value.kind()) {
    case toml::ValueKind::String: out = ReaderValue::string(*value.as_string()); break;
    case toml::ValueKind::Integer: out = ReaderValue::integer(value.as_integer()->text); break;
    case toml::ValueKind::Float: out = ReaderValue::floating(value.as_float()->text); break;
    case toml::ValueKind::Boolean: out = ReaderValue::boolean(*value.as_bool()); break;
    case toml::ValueKind::Array: {
      std::vector<ReaderValue> items;
      for (const auto& item : value.as_array()->items) items.push_back(to_reader_value(item));
      out = ReaderValue::array(std::move(items));
      break;
    }
    case toml::ValueKind::Table: {
      std::vector<ReaderEntry> entries;
      for (const toml::Entry* e : value.as_table()->by_key())
        entries.push_back(ReaderEntry{e->key, to_reader_value(e->value)});
      out = ReaderValue::table(std::move(entries));
      break;
    }
    default: out = ReaderValue::date_time(value.as_datetime()->text); break;
  }
  out.span = value_span(value);
  return out;
}

ReaderProblem type_problem_of(const toml::Value& value, std::string expected) {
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
  return plain_problem_of(problem.text, value);
}

ReaderProblem problem_under(ReaderProblem problem, std::string key, const toml::Value& value) {
  problem.key_path.insert(problem.key_path.begin(), std::move(key));
  if (!problem.span) problem.span = value_span(value);
  return problem;
}

ReaderProblem problem_under(ReaderProblem problem, const toml::Entry& entry) {
  problem = problem_under(std::move(problem), entry.key, entry.value);
  if (!problem.span && !entry.key_span.empty()) problem.span = ValueSpan{entry.key_span.begin, entry.key_span.end};
  return problem;
}

}  // namespace quendral
