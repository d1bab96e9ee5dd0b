/*
 * Works out edits as cuts and insertions at the places the TOML parser recorded, and parses again
 * between steps, because the places in a Document hold for its own text alone. Setting a value
 * goes through edit_config_text, which walks the key path and chooses between replacing a value,
 * inserting an entry and turning a table into a value; removal collects spans and cuts them
 * together. The file functions end in edit_config_text_at, where lock, read, edit, check and write
 * follow in that order, so an error before the write leaves the file as it was.
 */
#include "core/config/config_edit.h"

#include <algorithm>
#include <mutex>
#include <variant>

#include "core/base/try.h"
#include "core/config/config_edit_lock.h"
#include "core/config/config_file_read.h"
#include "core/config/named_settings.h"
#include "core/platform/program_folders.h"
#include "core/toml/edit.h"

namespace quendral {

namespace fs = std::filesystem;
using toml::Document;
using toml::Entry;
using toml::Span;
using toml::Table;
using toml::TableStyle;

namespace {

Error bad_toml(std::string why) { return Error::message("config_edit.bad_toml", {{"why", std::move(why)}}); }

// A text that does not parse, said on one line: where, and the parser's reason.
Error bad_toml_at(const toml::ParseError& error) {
  Message problem("config.bad_toml", {{"why", error.message}});
  Message at_line("config_edit.toml_line",
                  {{"line", std::to_string(error.line)}, message_arg("problem", std::move(problem))});
  return Error::message("config_edit.bad_toml", {message_arg("why", std::move(at_line))});
}

Result<Document> parse_document(std::string_view text) {
  toml::ParseResult parsed = Document::parse(std::string(text));
  if (!parsed.ok()) return bad_toml_at(parsed.error);
  return std::move(*parsed.document);
}

Error not_a_table(const std::string& key) { return Error::message("err.not_a_table", {{"key", key}}); }

// A finished edit of the TOML layer: the document it read its new text back
// as, or what went wrong.
Result<Document> finish(toml::EditResult&& r) {
  if (r.ok()) return std::move(*r.document);
  switch (r.failure) {
    case toml::EditFailure::NotATable: return not_a_table(r.key);
    case toml::EditFailure::Invalid: return bad_toml(r.parse_error.message);
    default: return bad_toml("cannot change `" + r.key + "`");
  }
}

// A sealed table counts as inline too: its entries are cut together with a comma, and missing
// tables below it are written in braces.
bool in_inline(const Table& t) { return t.style == TableStyle::Inline || t.sealed; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A place already at the start of a line gives itself, so a caller that steps up a line passes
// `begin - 1`, the line break that ends the line above.
std::size_t line_begin(const std::string& text, std::size_t at) {
  while (at > 0 && text[at - 1] != '\n') --at;
  return at;
}

// Line breaks count as blank and an empty range is true, so a statement at the very start of its
// line passes.
bool only_blanks(const std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!is_blank(text[i]) && text[i] != '\r' && text[i] != '\n') return false;
  return true;
}

// A `key = value` of a section: its whole line (or lines) when nothing else
// stands on them but an own comment, else the statement alone.
Span statement_span(const std::string& text, Span s) {
  std::size_t begin = line_begin(text, s.begin);
  if (!only_blanks(text, begin, s.begin)) return s;
  std::size_t p = s.end;
  while (p < text.size() && is_blank(text[p])) ++p;
  // A comment on the last line may have no line break after it; find then gives npos, and min
  // brings that back to the end of the text.
  if (p < text.size() && text[p] == '#') p = std::min(text.find('\n', p), text.size());
  if (p < text.size() && text[p] == '\r') ++p;
  if (p < text.size() && text[p] != '\n') return s;
  // The line break goes with the line, otherwise each removed key would leave an empty line
  // behind.
  return Span{begin, p < text.size() ? p + 1 : p};
}

// A `key = value` inside braces, with the comma that separates it from its
// neighbour; the only entry leaves `{}`.
Span inline_statement_span(const std::string& text, Span s) {
  std::size_t after = s.end;
  while (after < text.size() && is_blank(text[after])) ++after;
  // A following comma is taken first, with the blanks behind it: cutting `a` from `{ a = 1, b = 2
  // }` leaves `{ b = 2 }`. The last entry takes the comma before it instead, so cutting `b` leaves
  // `{ a = 1 }`.
  if (after < text.size() && text[after] == ',') {
    ++after;
    while (after < text.size() && is_blank(text[after])) ++after;
    return Span{s.begin, after};
  }
  std::size_t before = s.begin;
  while (before > 0 && is_blank(text[before - 1])) --before;
  if (before > 0 && text[before - 1] == ',') return Span{before - 1, s.end};
  if (before > 0 && text[before - 1] == '{' && after < text.size() && text[after] == '}') return Span{before, after};
  return s;
}

// A [header] section up to its last key line, with the blank lines right
// above the header.
Span section_span(const std::string& text, const Table& t) {
  std::size_t begin = line_begin(text, t.header.begin);
  while (begin > 0) {
    std::size_t prev = line_begin(text, begin - 1);
    if (!only_blanks(text, prev, begin)) break;
    begin = prev;
  }
  // A section without keys still has its header to cut, hence the larger of the two ends.
  return Span{begin, std::max(t.body_end, t.header.end)};
}

// Gathers what must be cut to make `e` disappear. An entry with a statement of its own is that one
// statement, whatever its value holds. Without one, the entry was made by headers or dotted keys,
// so its parts may be scattered over the text and are gathered by walking down its tables. The
// spans may overlap and come in no promised order; cut_spans copes with both.
void collect_spans(const std::string& text, const Table& parent, const Entry& e, std::vector<Span>& out) {
  if (!e.statement.empty()) {
    out.push_back(in_inline(parent) ? inline_statement_span(text, e.statement) : statement_span(text, e.statement));
    return;
  }
  auto collect_table = [&](const Table& t) {
    if (t.style == TableStyle::Header) out.push_back(section_span(text, t));
    for (const Entry& child : t.entries) collect_spans(text, t, child, out);
  };
  if (const toml::Array* a = e.value.as_array()) {
    for (const toml::Value& item : a->items)
      if (const Table* t = item.as_table()) collect_table(*t);
  } else if (const Table* t = e.value.as_table()) {
    collect_table(*t);
  }
}

// Overlapping spans are merged so that no character is cut twice. Removing `a` from `{ a.x = 1,
// a.y = 2 }` gives the spans 2 to 11 and 9 to 18, which both hold the comma; they become one cut
// from 2 to 18.
std::string cut_spans(std::string text, std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.begin < b.begin; });
  std::vector<Span> merged;
  for (Span s : spans) {
    if (!merged.empty() && s.begin <= merged.back().end) merged.back().end = std::max(merged.back().end, s.end);
    else merged.push_back(s);
  }
  // Going from the back keeps the places of the earlier spans right while the text shrinks.
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) text.erase(it->begin, it->end - it->begin);
  return text;
}

// The statement that comes first among an entry's own and its tables'.
const Entry* first_statement(const Entry& e) {
  if (!e.statement.empty()) return &e;
  const Table* t = e.value.as_table();
  const Entry* first = nullptr;
  if (t)
    for (const Entry& child : t->entries)
      if (const Entry* f = first_statement(child); f && (!first || f->statement.begin < first->statement.begin))
        first = f;
  return first;
}

// The text with the dotted-key table `e` of `parent` replaced by `assignment`
// at the place of its first statement; none when that does not read back.
std::optional<std::string> replace_dotted(const std::string& text, const Table& parent, const Entry& e,
                                          const std::string& assignment) {
  const Entry* first = first_statement(e);
  if (!first) return std::nullopt;
  std::vector<Span> spans;
  collect_spans(text, parent, e, spans);
  Span keep = first->statement;
  // The span of the kept statement covers its whole line or its comma, which must stay for the new
  // assignment. In `{ a.x = 1, a.y = 2 }` the kept statement ends at 9, where the second span
  // begins, so that one is still cut and `{ a = … }` remains.
  std::erase_if(spans, [&](Span s) { return s.begin < keep.end && keep.begin < s.end; });
  // Cuts behind the kept statement first, so that the places before it hold.
  std::vector<Span> behind, ahead;
  for (Span s : spans) (s.begin >= keep.end ? behind : ahead).push_back(s);
  std::string out = cut_spans(text, std::move(behind));
  out.replace(keep.begin, keep.size(), assignment);
  out = cut_spans(std::move(out), std::move(ahead));
  if (!Document::parse(out).ok()) return std::nullopt;
  return out;
}

// The table at `path` and the table that holds it, walking only through
// tables; none when a key is missing or holds something else.
struct Found {
  // Both point into the searched Document and hold only while it lives unchanged.
  const Table* parent = nullptr;
  const Entry* entry = nullptr;
};
Found find_table_entry(const Document& doc, const std::vector<std::string>& path) {
  // An empty path ends with the root as parent and no entry, which looks like "not found" to
  // whoever tests `entry`; callers therefore handle the root themselves.
  Found f{&doc.root(), nullptr};
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (f.entry) f.parent = f.entry->value.as_table();
    f.entry = f.parent->find(path[i]);
    if (!f.entry || !f.entry->value.as_table()) return {};
  }
  return f;
}

// Whether a comment stands above or behind the header of a table, or
// behind an inline table on its line.
bool decoration_has_comment(const std::string& text, const Table& parent, const Entry& e) {
  const Table* t = e.value.as_table();
  if (t->style == TableStyle::Header) {
    std::size_t end = text.find('\n', t->header.end);
    if (text.substr(t->header.end, (end == std::string::npos ? text.size() : end) - t->header.end).find('#') !=
        std::string::npos)
      return true;
    std::size_t begin = line_begin(text, t->header.begin);
    // Climbs over blank lines to the first line with something on it: a comment there belongs to
    // the header, while a key line ends the search.
    while (begin > 0) {
      std::size_t prev = line_begin(text, begin - 1);
      std::size_t p = prev;
      while (p < begin && is_blank(text[p])) ++p;
      if (p < begin && text[p] == '#') return true;
      if (!only_blanks(text, prev, begin)) break;
      begin = prev;
    }
    return false;
  }
  if (t->style == TableStyle::Inline && !in_inline(parent)) {
    std::size_t end = text.find('\n', e.value.span().end);
    std::size_t stop = end == std::string::npos ? text.size() : end;
    // With no '#' left in the text find gives npos, which is never below `stop`.
    return text.find('#', e.value.span().end) < stop;
  }
  return false;
}


}  // namespace

// ---- values ----------------------------------------------------------------

ConfigValue ConfigValue::text(std::string_view text) { return ConfigValue(toml::format_string(text)); }
ConfigValue ConfigValue::boolean(bool value) { return ConfigValue(value ? "true" : "false"); }
ConfigValue ConfigValue::integer(std::int64_t value) { return ConfigValue(std::to_string(value)); }
ConfigValue ConfigValue::number(double value) { return ConfigValue(toml::format_float(value)); }

ConfigValue ConfigValue::texts(const std::vector<std::string>& items) {
  std::vector<ConfigValue> values;
  for (const std::string& item : items) values.push_back(text(item));
  return list(values);
}

ConfigValue ConfigValue::list(const std::vector<ConfigValue>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i].toml_;
  return ConfigValue(out + "]");
}

// Keys pass through format_key, so one that cannot stand bare is quoted; the values are already
// TOML text and go in as they are.
ConfigValue ConfigValue::table(const std::vector<std::pair<std::string, ConfigValue>>& entries) {
  if (entries.empty()) return ConfigValue("{}");
  std::string out = "{ ";
  for (std::size_t i = 0; i < entries.size(); ++i)
    out += (i ? ", " : "") + toml::format_key(entries[i].first) + " = " + entries[i].second.toml_;
  return ConfigValue(out + " }");
}

Result<ConfigValue> ConfigValue::from_toml(std::string_view toml_text) {
  std::size_t b = 0, e = toml_text.size();
  while (b < e && is_blank(toml_text[b])) ++b;
  while (e > b && is_blank(toml_text[e - 1])) --e;
  std::string_view value = toml_text.substr(b, e - b);
  const std::string prefix = "v = ";
  // The text is parsed as the value of a lone key, and must then fill the whole place behind "v =
  // ". For `500 # x` the parser's value ends at 7 but the given text at 11, so it is refused; `1`
  // followed by a line `w = 2` fails on the number of root entries.
  toml::ParseResult parsed = Document::parse(prefix + std::string(value) + "\n");
  Error refused = Error::message("config_edit.bad_value", {{"value", std::string(toml_text)}});
  if (!parsed.ok() || parsed.document->root().size() != 1) return refused;
  const Entry* entry = parsed.document->root().find("v");
  if (!entry || entry->statement.empty() || entry->value.span() != Span{prefix.size(), prefix.size() + value.size()})
    return refused;
  return ConfigValue(std::string(value));
}

// ---- text edits -------------------------------------------------------------

namespace {

// The edited text, as the document the edit read it back as, or (a dotted
// key replaced on the text itself) as text alone.
using EditedText = std::variant<Document, std::string>;

Result<EditedText> finish_edit(toml::EditResult&& r) {
  Result<Document> doc = finish(std::move(r));
  if (!doc) return doc.error();
  return EditedText(std::move(doc).value());
}

// Leaves the caller's text alone and gives the result as a Document where the TOML layer has
// already read it back, so that edit_config_document can hand it on without another parse.
Result<EditedText> edit_config_text(std::string_view text, const std::vector<std::string>& key_path,
                                    const ConfigValue& value) {
  auto doc = TRY(parse_document(text));
  if (key_path.empty()) return Error::message("config_edit.no_key");
  const std::string& last = key_path.back();
  std::vector<std::string> tables(key_path.begin(), key_path.end() - 1);

  const Table* t = &doc.root();
  // `above` is the path walked so far, the place for an insertion when the next table is missing.
  std::vector<std::string> above;
  std::vector<std::string> dotted;  // the dotted keys that lead from the enclosing section or braces to `t`
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const Entry* e = t->find(tables[i]);
    if (!e) {
      if (!in_inline(*t)) return finish_edit(toml::insert_entry(doc, tables, last, value.toml()));
      // Braces cannot take a [header]: the rest of the path is written inline.
      std::string inner = toml::format_key(last) + " = " + value.toml();
      // Wraps from the innermost table outwards. Setting a.b.c.d to 1 where `a = {}` starts with
      // `d = 1`, becomes `c = { d = 1 }`, and is inserted into `a` under the key `b` as `{ c = { d
      // = 1 } }`.
      for (std::size_t j = tables.size() - 1; j > i; --j) inner = toml::format_key(tables[j]) + " = { " + inner + " }";
      return finish_edit(toml::insert_entry(doc, above, tables[i], "{ " + inner + " }"));
    }
    t = e->value.as_table();
    if (!t) return not_a_table(tables[i]);
    above.push_back(tables[i]);
    // A dotted key is written relative to its enclosing section or braces, so any other kind of
    // table starts the list afresh. With `color.fg.x = 1` under [ui], setting ui.color.fg writes
    // `color.fg = …` and leaves out `ui`.
    if (t->style == TableStyle::Dotted) dotted.push_back(tables[i]);
    else dotted.clear();
  }

  const Entry* e = t->find(last);
  // An entry with its own statement has one value in one place, so it can be swapped there, inline
  // tables included.
  if (e && !e->statement.empty()) return finish_edit(toml::replace_value(doc, key_path, value.toml()));
  if (e && e->value.as_table() && e->value.as_table()->style == TableStyle::Dotted) {
    // Dotted keys give way to the value where the first of them stood.
    dotted.push_back(last);
    std::optional<std::string> in_place =
        replace_dotted(doc.text(), *t, *e, toml::format_key_path(dotted) + " = " + value.toml());
    // When the replaced text does not parse, the edit goes on below with removing and inserting,
    // at the cost of the old position.
    if (in_place) return EditedText(std::move(*in_place));
  }
  if (e) {
    // A table or array of tables under the key gives way to the value.
    Result<Document> cleared = parse_document(remove_toml_entry(doc, key_path));
    if (!cleared) return cleared.error();
    return finish_edit(toml::insert_entry(*cleared, tables, last, value.toml()));
  }
  return finish_edit(toml::insert_entry(doc, tables, last, value.toml()));
}

}  // namespace

Result<std::string> parse_config_toml(std::string_view text, const std::vector<std::string>& key_path,
                                      const ConfigValue& value) {
  EditedText edited = TRY(edit_config_text(text, key_path, value));
  if (auto* doc = std::get_if<Document>(&edited)) return doc->render();
  return std::get<std::string>(std::move(edited));
}

Result<Document> edit_config_document(std::string_view text, const std::vector<std::string>& key_path,
                                      const ConfigValue& value) {
  EditedText edited = TRY(edit_config_text(text, key_path, value));
  if (auto* doc = std::get_if<Document>(&edited)) return std::move(*doc);
  return parse_document(std::get<std::string>(edited));
}

// Walks to the table that holds the last key and cuts everything collected for that key,
// subsections too. The result is plain text and is not checked here; callers in need of a document
// parse it.
std::string remove_toml_entry(const Document& doc, const std::vector<std::string>& path) {
  if (path.empty()) return doc.text();
  const Table* parent = &doc.root();
  if (path.size() > 1) {
    Found f = find_table_entry(doc, std::vector<std::string>(path.begin(), path.end() - 1));
    if (!f.entry) return doc.text();
    parent = f.entry->value.as_table();
  }
  const Entry* e = parent->find(path.back());
  if (!e) return doc.text();
  std::vector<Span> spans;
  collect_spans(doc.text(), *parent, *e, spans);
  return cut_spans(doc.text(), std::move(spans));
}

Result<std::string> remove_config_value(std::string_view text, const std::vector<std::string>& key_path) {
  auto doc = TRY(parse_document(text));
  if (key_path.empty()) return Error::message("config_edit.no_key");
  std::vector<std::string> tables(key_path.begin(), key_path.end() - 1);
  const Table* holder = &doc.root();
  if (!tables.empty()) {
    Found f = find_table_entry(doc, tables);
    if (!f.entry) return doc.render();
    holder = f.entry->value.as_table();
  }
  if (!holder->find(key_path.back())) return doc.render();
  std::string out = remove_toml_entry(doc, key_path);

  // Tables left empty go too, innermost first; the root stays.
  while (!tables.empty()) {
    Result<Document> now = parse_document(out);
    if (!now) return now.error();
    Found f = find_table_entry(*now, tables);
    if (!f.entry || !f.entry->value.as_table()->empty()) break;
    if (decoration_has_comment(now->text(), *f.parent, *f.entry)) break;
    out = remove_toml_entry(*now, tables);
    tables.pop_back();
  }
  return out;
}

// ---- checking and saving -----------------------------------------------------

ConfigTextCheck check_toml_syntax(std::string_view text) {
  toml::ParseResult parsed = Document::parse(std::string(text));
  if (parsed.ok()) return {};
  ConfigTextCheck check;
  check.strict_error = bad_toml_at(parsed.error);
  check.problems.push_back({Message("config.bad_toml", {{"why", parsed.error.message}}), parsed.error.line});
  return check;
}

// The old text is read only when the new one fails, so a clean edit costs one reading.
Status validate_config_edit(std::string_view old_text, std::string_view new_text,
                            const ConfigProblemCounter& counter) {
  ConfigProblemCounter count = counter ? counter : ConfigProblemCounter(check_config_text);
  ConfigTextCheck fresh = count(new_text);
  if (!fresh.strict_error) return {};
  Error refused = *fresh.strict_error;
  if (fresh.problems.empty()) return refused;
  ConfigTextCheck before = count(old_text);
  // A new text with problems cannot be excused by an old one that had none.
  if (!before.strict_error || before.problems.empty()) return refused;
  for (const ConfigTextProblem& p : fresh.problems) {
    // Lines are left out of the comparison because an edit can move an old problem up or down.
    bool known = std::any_of(before.problems.begin(), before.problems.end(),
                             [&](const ConfigTextProblem& q) { return q.message == p.message; });
    if (!known) return refused;
  }
  return {};
}

Result<std::string> edit_config_file(const std::vector<std::string>& key_path, const ConfigValue& value,
                                     const ConfigProblemCounter& counter) {
  std::optional<fs::path> path = config_file_path();
  if (!path) return Error::message("err.no_config_folder");
  return edit_config_file_at(*path, key_path, value, counter);
}

Result<std::string> edit_config_file_at(const fs::path& config_path, const std::vector<std::string>& key_path,
                                        const ConfigValue& value, const ConfigProblemCounter& counter) {
  return edit_config_text_at(
      config_path, [&](std::string_view old_text) { return parse_config_toml(old_text, key_path, value); }, counter);
}

Result<std::string> edit_config_text_at(const fs::path& config_path, const ConfigTextEdit& edit,
                                        const ConfigProblemCounter& counter) {
  // Taken before the reading and held until the write is done: if two edits started from the same
  // old text, the later write would drop the earlier change. `edit` and `counter` both run with
  // the lock held.
  std::lock_guard lock(config_edit_lock());
  // Reading and writing use the same resolved path, so the text that was checked is replaced where
  // it was found.
  fs::path resolved = resolve_config_path(config_path);
  auto old_text = TRY(read_config_text(resolved));
  Result<std::string> new_text = edit(old_text);
  if (!new_text) return new_text.error();
  // Comes before the check, so an edit that changes nothing succeeds even on a text with problems.
  if (*new_text == old_text) return new_text;
  Status accepted = validate_config_edit(old_text, *new_text, counter);
  if (!accepted) return accepted.error();
  Status written = write_config_text(resolved, *new_text);
  if (!written) return written.error();
  return new_text;
}

}  // namespace quendral
