#pragma once
// The bridge from the TOML document to the readers of config.toml values:
// a document value as a ReaderValue tree, and the problems that the readers
// of this folder make about a document value.

#include <optional>
#include <string>
#include <string_view>

#include "core/config/reader_value.h"
#include "core/toml/number.h"
#include "core/toml/value.h"

namespace quendral {

// Where a document value is written, when it is recorded (tables made by
// dotted keys or only named by a deeper header have no place).
std::optional<ValueSpan> value_span(const toml::Value& value);

// The value with everything inside it. Table entries come in ascending byte
// order of their keys, the order in which the readers take them; every value
// keeps its place. Numbers and date-times keep their written form.
ReaderValue to_reader_value(const toml::Value& value);
// The same into `out`, whatever it held before: the lists and texts `out`
// already has are reused, so that filling one value after another in the
// same place allocates hardly anything once the first is done.
void assign_reader_value(const toml::Value& value, ReaderValue& out);

// A type problem about `value`: what was found and what the key takes.
ReaderProblem type_problem_of(const toml::Value& value, std::string expected);
// A problem with a finished text of its own, placed at `value`.
ReaderProblem plain_problem_of(std::string text, const toml::Value& value);
// A problem of the number readers, placed at `value`. A type problem keeps
// only the expectation, so that nothing of the value's own text can be taken
// for part of the message.
ReaderProblem number_problem_of(const toml::NumberProblem& problem, const toml::Value& value,
                                std::string expected);
// `key` put in front of the problem's key path; the place of `value` taken
// when the problem has none yet.
ReaderProblem problem_under(ReaderProblem problem, std::string key, const toml::Value& value);
// The same for a table entry; a value with no place of its own (a table made
// by dotted keys) is placed at the entry's key.
ReaderProblem problem_under(ReaderProblem problem, const toml::Entry& entry);

}  // namespace quendral
