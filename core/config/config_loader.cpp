#include "core/config/config_loader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/try.h"
#include "core/config/config_file_read.h"
#include "core/config/key_map.h"
#include "core/config/section_readers.h"
#include "core/platform/program_folders.h"
#include "core/toml/document.h"

namespace quendral {

namespace {

// ---- lines -----------------------------------------------------------------

std::size_t line_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view trim_start(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t");
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

bool is_header_line(std::string_view line) { return trim_start(line).starts_with('['); }

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Whether a line gives the update check's setting (`check_updates = …`).
bool gives_update_check(std::string_view line) {
  line = trim_start(line);
  if (line.starts_with("\"check_updates\"")) line.remove_prefix(15);
  else if (line.starts_with("check_updates")) line.remove_prefix(13);
  else return false;
  return trim_start(line).starts_with('=');
}

// The file's lines: a CR before the LF is dropped, and a final LF starts no
// further line.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size() || lines.empty()) lines.emplace_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// ---- the typed read --------------------------------------------------------

TypedReadError reader_error(const ReaderProblem& problem) {
  TypedReadError error;
  error.message = problem.text();
  error.span = problem.span;
  error.key_path = problem.key_path;
  return error;
}

// The TOML reader's own report of a reader's problem: where, and what.
std::string reader_report(const TypedReadError& error, const toml::Document& doc) {
  toml::ParseError at;
  at.message = error.message;
  if (!error.key_path.empty()) {
    std::string dotted;
    for (const auto& k : error.key_path) dotted += (dotted.empty() ? "" : ".") + k;
    at.message += " in `" + dotted + "`";
  }
  at.offset = error.span ? error.span->begin : 0;
  at.line = doc.line_of(at.offset);
  at.column = doc.column_of(at.offset);
  return at.display(doc.text());
}

std::string without_final_newline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

Error load_failed(std::string why) { return Error::message("config.load_failed", {{"why", std::move(why)}}); }
Error load_failed(Error why) { return Error::message("config.load_failed", {error_arg("why", std::move(why))}); }

// The full read of a text that parsed as `doc`.
Result<Config> full_read(const toml::Document& doc) {
  auto typed = visit_config_map_bare(doc.root());
  if (!typed) return load_failed(without_final_newline(reader_report(reader_error(typed.problem()), doc)));
  Config config = std::move(typed).value();
  const toml::Value* keys = doc.root().get("keys");
  if (keys)
    if (const toml::Table* table = keys->as_table()) {
      KeyEntries names;
      for (const auto& entry : table->entries) names.emplace_back(entry.key, std::vector<std::string>{});
      config.unknown_actions = unknown_action_names(names);
    }
  complete_config(config);
  // Only the file's own keys can fail to parse or give a chord twice; the
  // defaults alone always make a key map (the key map's tests check it), so
  // the map is built to check a file's keys only when it has some.
  if (keys) TRY(build_key_map(config.keys));
  return config;
}

// ---- the lenient read ------------------------------------------------------

struct Failure {
  std::size_t first = 0;
  std::size_t last = 0;
  Message message;
  // Bytes of the working text to leave out in place of the lines.
  std::optional<toml::Span> cut;
};

// Leaves the bytes `cut` of the text the lines make out: blanked, so that
// every line keeps its number and every other byte its column.
void blank_bytes(std::vector<std::string>& lines, toml::Span cut) {
  std::size_t start = 0;
  for (std::string& line : lines) {
    const std::size_t end = start + line.size();
    for (std::size_t at = std::max(start, cut.begin); at < std::min(end, cut.end); ++at) line[at - start] = ' ';
    start = end + 1;
  }
}

// The message of an error the reading gives: always a catalog message.
Message message_of(const Error& error) {
  if (error.kind() == ErrorKind::Message && error.cause() == nullptr) return error.msg();
  return Message::as_is(error.debug_text());
}

Failure syntax_failure(const std::string& working, const std::vector<std::string>& lines,
                       const toml::ParseError& error) {
  Failure f;
  f.first = line_at(working, error.offset);
  f.last = f.first;
  if (f.first < lines.size() && is_header_line(lines[f.first])) f.last = section_end_line(working, f.first);
  f.message = Message("config.bad_toml", {{"why", std::string(first_line(error.message))}});
  return f;
}

Failure typed_failure(const std::string& working, const toml::Document& doc, const ReaderProblem& problem) {
  Failure f;
  const std::size_t position = problem.span ? problem.span->begin : 0;
  std::string key;
  if (auto found = find_config_key_span(working, doc.root(), "", position)) {
    key = found->key_path;
    f.first = found->first;
    f.last = found->last;
    f.cut = found->cut;
  } else {
    f.first = f.last = line_at(working, position);
  }
  f.message = config_problem_message(problem.text(), key);
  return f;
}

// A chord of `[keys]` that does not parse or that two entries give: the entry
// to blame, looked for in document order.
std::optional<Failure> keys_failure(const std::string& working, const toml::Document& doc) {
  const toml::Value* keys = doc.root().get("keys");
  const toml::Table* table = keys ? keys->as_table() : nullptr;
  if (!table) return std::nullopt;
  KeyEntries entries;
  std::vector<const toml::Entry*> sources;
  for (const auto& entry : table->entries) {
    const toml::Array* list = entry.value.as_array();
    if (!list) continue;
    std::vector<std::string> texts;
    for (const auto& item : list->items)
      if (const std::string* text = item.as_string()) texts.push_back(*text);
    entries.emplace_back(entry.key, std::move(texts));
    sources.push_back(&entry);
  }
  auto fault = find_key_fault(entries);
  if (!fault) return std::nullopt;
  const toml::Entry& entry = *sources[fault->entry];
  Failure f;
  if (entry.value.has_span()) {
    f.first = line_at(working, entry.value.span().begin);
    f.last = std::max(f.first, line_at(working, entry.value.span().end - 1));
  }
  f.message = Message("config.wrong", {{"key", "keys." + entry.key}, message_arg("why", message_of(fault->error))});
  return f;
}

bool touches(std::size_t first, std::size_t last, std::pair<std::size_t, std::size_t> previous) {
  return first == previous.second + 1 || last + 1 == previous.first;
}

}  // namespace

TypedRead read_typed_config(std::string_view text) {
  TypedRead out;
  auto parsed = toml::Document::parse(std::string(text));
  if (!parsed.ok()) {
    out.error.message = parsed.error.message;
    out.error.span = ValueSpan{parsed.error.offset, parsed.error.offset};
    return out;
  }
  auto typed = visit_config_map(parsed.document->root());
  if (!typed) {
    out.error = reader_error(typed.problem());
    return out;
  }
  out.config = std::move(typed).value();
  return out;
}

Result<Config> deserialize_config(std::string_view text) {
  auto parsed = toml::Document::parse(std::string(text));
  if (!parsed.ok()) return load_failed(without_final_newline(parsed.error.display(text)));
  return full_read(*parsed.document);
}

Result<Config> deserialize_config(const toml::Document& doc) { return full_read(doc); }

Config parse_config_text(std::string_view text) {
  if (auto whole = deserialize_config(text)) return std::move(whole).value();

  std::vector<std::string> lines = split_lines(text);
  std::vector<ConfigProblem> problems;
  std::optional<std::pair<std::size_t, std::size_t>> previous;
  std::size_t spent = text.size();
  // A setting that lets something leave the machine is off, not at its
  // default, while the line that gives it is left out.
  bool update_check_left_out = false;
  // Gives up: the defaults, with the problems in the order found.
  auto give_up = [&](Message message) {
    problems.push_back(ConfigProblem{std::move(message), 1});
    Config config = default_config();
    for (const std::string& line : lines)
      if (gives_update_check(line)) update_check_left_out = true;
    if (update_check_left_out) config.check_updates = false;
    config.problems = std::move(problems);
    return config;
  };

  for (;;) {
    const std::string working = join_lines(lines);
    spent += working.size();
    Failure failure;
    auto parsed = toml::Document::parse(working);
    if (!parsed.ok()) {
      failure = syntax_failure(working, lines, parsed.error);
    } else if (auto typed = visit_config_map(parsed.document->root()); !typed) {
      failure = typed_failure(working, *parsed.document, typed.problem());
    } else if (auto full = full_read(*parsed.document); !full) {
      if (auto blamed = keys_failure(working, *parsed.document)) {
        failure = std::move(*blamed);
      } else {
        failure.message = message_of(full.error());
      }
    } else {
      Config config = std::move(full).value();
      if (update_check_left_out) config.check_updates = false;
      std::stable_sort(problems.begin(), problems.end(),
                       [](const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; });
      config.problems = std::move(problems);
      return config;
    }

    // Leave the failing lines out and read again.
    const std::size_t last_line = lines.size() - 1;
    failure.last = std::min(failure.last, last_line);
    failure.first = std::min(failure.first, failure.last);
    for (;;) {
      bool all_blank = true;
      for (std::size_t i = failure.first; i <= failure.last; ++i)
        if (!is_blank(lines[i])) all_blank = false;
      if (!all_blank) break;
      if (failure.first == 0) return give_up(std::move(failure.message));
      failure.first = failure.last = failure.first - 1;
    }
    // Past twice the budget even the shortened text keeps failing: the
    // reading ends here.
    if (spent > 2 * kLenientReadBudget) return give_up(std::move(failure.message));
    bool gives_check = false;
    for (std::size_t i = failure.first; i <= failure.last; ++i) gives_check = gives_check || gives_update_check(lines[i]);
    update_check_left_out = update_check_left_out || gives_check;
    if (!problems.empty() && problems.back().message == failure.message && previous &&
        touches(failure.first, failure.last, *previous)) {
      problems.back().line = std::min<std::uint64_t>(problems.back().line, failure.first + 1);
      problems.back().left_off = problems.back().left_off || gives_check;
    } else {
      problems.push_back(ConfigProblem{std::move(failure.message), failure.first + 1, gives_check});
    }
    if (failure.cut)
      blank_bytes(lines, *failure.cut);
    else
      for (std::size_t i = failure.first; i <= failure.last; ++i) lines[i].clear();
    previous = std::make_pair(failure.first, failure.last);

    // Past the budget, whatever follows the fault is left out with it.
    if (spent > kLenientReadBudget) {
      bool rest = false;
      for (std::size_t i = failure.last + 1; i < lines.size(); ++i) {
        if (!is_blank(lines[i])) rest = true;
        if (gives_update_check(lines[i])) update_check_left_out = true;
        lines[i].clear();
      }
      if (rest) problems.push_back(ConfigProblem{Message("config.rest_left_out"), failure.last + 2});
      previous.reset();
    }
  }
}

Result<Config> load_config() {
  const auto path = config_file_path();
  if (!path) return default_config();
  // A missing file reads as the empty text, which gives the defaults.
  Result<std::string> text = read_config_text(*path);
  if (!text) return load_failed(text.error());
  return parse_config_text(*text);
}

SearchConfig load_search_config() {
  const auto path = config_file_path();
  std::string text;
  if (path)
    if (Result<std::string> read = read_config_text(*path)) text = std::move(read).value();
  return parse_config_text(text).search;
}

// ---- locating a byte position ----------------------------------------------

namespace {

// The bytes of an item of an inline table or list with the comma that parts
// it from the next item or, for the last, from the one before, so that what
// is left still reads.
toml::Span with_separating_comma(std::string_view text, toml::Span item) {
  std::size_t after = item.end;
  while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
  if (after < text.size() && text[after] == ',') return toml::Span{item.begin, after + 1};
  std::size_t before = item.begin;
  while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
  if (before > 0 && text[before - 1] == ',') return toml::Span{before - 1, item.end};
  return item;
}

// The end of the last value written inside a table made by dotted keys.
std::size_t furthest_value_end(const toml::Table& table) {
  std::size_t end = 0;
  for (const auto& entry : table.entries) {
    end = std::max(end, entry.value.span().end);
    if (const toml::Table* inner = entry.value.as_table(); inner && inner->style == toml::TableStyle::Dotted)
      end = std::max(end, furthest_value_end(*inner));
  }
  return end;
}

}  // namespace

std::size_t section_end_line(std::string_view text, std::size_t line) {
  std::size_t index = 0;
  std::size_t start = 0;
  std::size_t last = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view current = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (index > line && is_header_line(current)) return index - 1;
    last = index;
    // A final line break starts no further line.
    if (end == std::string_view::npos || end + 1 == text.size()) break;
    start = end + 1;
    ++index;
  }
  return last;
}

std::optional<ConfigKeySpan> find_config_key_span(std::string_view text, const toml::Table& table,
                                                  std::string_view prefix, std::size_t position) {
  for (const auto& entry : table.entries) {
    const std::string path = prefix.empty() ? entry.key : std::string(prefix) + "." + entry.key;
    const toml::Value& value = entry.value;
    const toml::Table* inner = value.as_table();

    if (inner && inner->style != toml::TableStyle::Inline) {
      if (auto found = find_config_key_span(text, *inner, path, position)) return found;
      if (value.has_span() && value.span().contains(position)) {
        const std::size_t first = line_at(text, value.span().begin);
        return ConfigKeySpan{path, first, section_end_line(text, first)};
      }
      // A table made by dotted keys has no place but its keys: blamed there,
      // it goes with every value written under it.
      if (inner->style == toml::TableStyle::Dotted && entry.key_span.contains(position)) {
        const std::size_t first = line_at(text, entry.key_span.begin);
        const std::size_t end = furthest_value_end(*inner);
        return ConfigKeySpan{path, first, std::max(first, end > 0 ? line_at(text, end - 1) : first)};
      }
      continue;
    }

    if (value.is_array_of_tables()) {
      const auto& tables = value.as_array()->items;
      for (const auto& item : tables)
        if (auto found = find_config_key_span(text, *item.as_table(), path, position)) return found;
      // The table whose section holds the position. A position past that
      // section belongs to whatever follows the array.
      const toml::Value* blamed = nullptr;
      for (const auto& item : tables)
        if (item.has_span() && item.span().begin <= position) blamed = &item;
      if (blamed && position < blamed->as_table()->section.end) {
        const std::size_t first = line_at(text, blamed->span().begin);
        return ConfigKeySpan{path, first, section_end_line(text, first)};
      }
      continue;
    }

    const std::size_t begin = entry.key_span.empty() ? 0 : entry.key_span.begin;
    const std::size_t end = std::max(value.span().end, begin + 1);
    if (position < begin || position >= end) continue;
    std::string found_path = path;
    const toml::Value* current = &value;
    // Within a table of an inline list, what to leave out of it.
    std::optional<toml::Span> cut;
    for (;;) {
      if (const toml::Table* inline_table = current->as_table()) {
        const toml::Entry* holder = nullptr;
        for (const auto& e : inline_table->entries)
          if (e.value.span().contains(position)) holder = &e;
        if (!holder) break;
        found_path += "." + holder->key;
        if (cut && !holder->key_span.empty())
          cut = with_separating_comma(text, toml::Span{holder->key_span.begin, holder->value.span().end});
        current = &holder->value;
      } else if (const toml::Array* list = current->as_array()) {
        const toml::Value* item = nullptr;
        for (const auto& i : list->items)
          if (i.span().contains(position)) item = &i;
        if (!item) break;
        if (!cut && item->as_table()) cut = with_separating_comma(text, item->span());
        current = item;
      } else {
        break;
      }
    }
    if (cut) {
      const std::size_t line = line_at(text, cut->begin);
      return ConfigKeySpan{found_path, line, line, cut};
    }
    const std::size_t first = line_at(text, begin);
    const std::size_t last = value.span().end > 0 ? line_at(text, value.span().end - 1) : first;
    return ConfigKeySpan{found_path, first, std::max(first, last)};
  }
  return std::nullopt;
}

// ---- wording ---------------------------------------------------------------

Message config_problem_message(std::string_view problem_text, std::string_view key) {
  const std::string_view m = first_line(problem_text);
  const std::size_t expected_at = m.find("expected ");
  const std::string_view after =
      expected_at == std::string_view::npos ? std::string_view() : m.substr(expected_at + 9);
  const std::string k(key);
  auto has = [&](std::string_view word) { return after.find(word) != std::string_view::npos; };

  if (m.starts_with("unknown variant")) {
    std::string_view values = after;
    while (values.starts_with("one of ")) values.remove_prefix(7);
    return Message("config.must_one_of", {{"key", k}, {"values", std::string(values)}});
  }
  if (m.starts_with("invalid type")) {
    if (has("string")) return Message("config.must_text", {{"key", k}});
    if (has("bool")) return Message("config.must_bool", {{"key", k}});
    for (std::string_view word : {"integer", "i64", "u64", "u32", "u16", "u8", "usize", "f64", "f32", "float", "number"})
      if (has(word)) return Message("config.must_number", {{"key", k}});
    if (has("sequence")) return Message("config.must_list", {{"key", k}});
    if (has("map") || has("struct")) return Message("config.must_table", {{"key", k}});
  }
  return Message("config.wrong", {{"key", k}, {"why", std::string(m)}});
}

}  // namespace quendral
