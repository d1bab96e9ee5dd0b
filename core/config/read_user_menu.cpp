// [[user_menu]]: the user's own entries of the user menu.

#include "core/config/record_reader.h"
#include "core/config/section_readers.h"

namespace quendral {

namespace {

const char* kWhenValues = "`file` or `git`";

ReadResult<UserCommandWhen> when_by_name(const std::string& name, const toml::Value& value) {
  if (auto when = user_command_when_from_name(name)) return *when;
  return plain_problem_of("unknown variant `" + name + "`, expected " + kWhenValues, value);
}

ReadResult<UserCommand> read_entry(const toml::Value& value) {
  using U = UserCommand;
  // The order is part of the format: an array entry is read by position, so ["x", "Label", "cmd"]
  // fills key, label and command and leaves wait and when at their defaults.
  static const std::vector<RecordField<U>> fields = {
      record_field("key", &U::key, read_text_value),
      record_field("label", &U::label, read_text_value),
      record_field("command", &U::command, read_text_value),
      record_field("wait", &U::wait, read_bool_value),
      record_field("when", &U::when, read_menu_when),
  };
  // read_record takes an array of any length, so one too short to reach command is refused here;
  // three or four elements pass.
  if (const toml::Array* array = value.as_array(); array && array->items.size() < 3)
    return plain_problem_of("invalid length " + std::to_string(array->items.size()) +
                                ", expected struct UserCommand with 5 elements",
                            value);
  UserCommand out;
  if (auto problem = read_record(value, "UserCommand", fields, out)) return std::move(*problem);
  // read_record does not object to a key left out of a table, so the required ones are looked up
  // afterwards; a wrong type in a key that is given is therefore reported first.
  if (const toml::Table* table = value.as_table())
    for (const char* required : {"key", "label", "command"})
      if (!table->get(required)) return plain_problem_of(std::string("missing field `") + required + "`", value);
  return out;
}

}  // namespace

// Takes the name as a string or as the single key of a table: "git", { git = {} } and { git = [] }
// give the same value.
ReadResult<UserCommandWhen> read_menu_when(const toml::Value& value) {
  if (const std::string* name = value.as_string()) return when_by_name(*name, value);
  if (const toml::Table* table = value.as_table()) {
    if (table->empty()) return plain_problem_of("wanted exactly 1 element, found 0 elements", value);
    if (table->size() > 1) return plain_problem_of("wanted exactly 1 element, more than 1 element", value);
    const toml::Entry& entry = table->entries.front();
    // The name is judged before what it holds, so an unknown name is reported even if its value is
    // wrong too.
    auto when = when_by_name(entry.key, value);
    if (!when) return when;
    if (const toml::Table* inner = entry.value.as_table()) {
      if (!inner->empty()) return plain_problem_of("expected empty table", value);
    } else if (const toml::Array* inner_array = entry.value.as_array()) {
      if (!inner_array->items.empty()) return plain_problem_of("expected empty array", value);
    } else {
      // Reported at the whole `when`, like every other fault of it.
      ReaderProblem problem = type_problem_of(entry.value, "unit");
      problem.span = value_span(value);
      return problem;
    }
    return when;
  }
  return plain_problem_of("wanted string or table", value);
}

// The first faulty entry ends the reading and no partial list is given; its problem goes on
// without the entry's index in the key path.
ReadResult<std::vector<UserCommand>> visit_user_command_map(const toml::Value& value) {
  const toml::Array* array = value.as_array();
  if (!array) return type_problem_of(value, "a sequence");
  std::vector<UserCommand> out;
  for (const auto& item : array->items) {
    auto entry = read_entry(item);
    if (!entry) return std::move(entry).problem();
    out.push_back(std::move(entry).value());
  }
  return out;
}

}  // namespace quendral
