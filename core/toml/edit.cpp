/*
 * Writes keys, strings and floats as TOML and makes edits in a copy of the document's text. Edits
 * that pass their path checks end in splice, which parses the changed copy and returns a new
 * document or the parse error; the document passed in is not touched. replace_value looks up a
 * span for replace_span, while insert_entry picks a place and then goes through append_block,
 * insert_line or a splice inside the braces. Spans and offsets belong to one text, so take them
 * anew from the result after an edit.
 */
#include "core/toml/edit.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quendral::toml {

namespace {

template <class Float>
std::string float_notation(Float value) {
  if (std::isnan(value)) return "nan";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, end);
  // Shortest output writes 3 as "3", which TOML would read as an integer, so it becomes "3.0". A
  // text with an exponent is a float already, and "inf" must stay bare.
  if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

EditResult failure(EditFailure kind, std::string key = {}) {
  EditResult r;
  r.failure = kind;
  r.key = std::move(key);
  return r;
}

// Splices `insert` into the text at [at, at + remove) and reads it again.
EditResult splice(const Document& doc, std::size_t at, std::size_t remove, std::string_view insert) {
  std::string text = doc.text();
  text.replace(at, remove, insert);
  // The edit starts at the first byte of `insert` that is not a line end.
  std::size_t first = at;
  while (first - at < insert.size() && (insert[first - at] == '\n' || insert[first - at] == '\r')) ++first;
  // `first` is an offset into the changed text, so it can be looked up in the new document.
  // Inserting "\na = 1\n" at 10 gives 11, the line of `a` and not the one before it.
  ParseResult parsed = Document::parse(std::move(text));
  if (!parsed.ok()) {
    EditResult r = failure(EditFailure::Invalid);
    r.parse_error = parsed.error;
    return r;
  }
  EditResult r;
  r.line = parsed.document->line_of(first);
  r.document = std::move(parsed.document);
  return r;
}

// The view points into the text of `doc` and must not outlive it.
std::string_view indentation_at(const Document& doc, std::size_t offset) {
  std::size_t start = doc.line_start(doc.line_of(offset));
  std::size_t end = start;
  const std::string& t = doc.text();
  while (end < t.size() && (t[end] == ' ' || t[end] == '\t')) ++end;
  return std::string_view(t).substr(start, end - start);
}

// Inserts a whole line at a line boundary `at` (or at the end of a text whose
// last line has no line end).
EditResult insert_line(const Document& doc, std::size_t at, std::string_view line) {
  std::string nl(doc.newline());
  std::string insert;
  // A last line without a line end has to be closed first, or the new line would run on from it.
  if (at > 0 && doc.text()[at - 1] != '\n') insert += nl;
  insert += line;
  insert += nl;
  return splice(doc, at, 0, insert);
}

bool is_section_table(const Table& t) {
  return t.style == TableStyle::Root || t.style == TableStyle::Header;
}

}  // namespace

std::string format_key(std::string_view key) {
  // An empty key cannot be bare and is written as "". A key with a dot needs quotes too, since a
  // bare a.b would be two keys.
  bool bare = !key.empty();
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) bare = false;
  }
  return bare ? std::string(key) : format_string(key);
}

std::string format_key_path(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (!out.empty()) out += '.';
    out += format_key(k);
  }
  return out;
}

std::string format_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string format_float(double value) { return float_notation(value); }
std::string format_float(float value) { return float_notation(value); }

EditResult replace_span(const Document& doc, Span span, std::string_view replacement) {
  std::size_t size = doc.text().size();
  // Clamps the span to the text, because std::string::replace throws when the start is past the
  // end; a reversed span becomes an empty one at `b`.
  std::size_t b = span.begin < size ? span.begin : size;
  std::size_t e = span.end < b ? b : span.end > size ? size : span.end;
  return splice(doc, b, e - b, replacement);
}

EditResult replace_value(const Document& doc, const std::vector<std::string>& path, std::string_view value_text) {
  if (path.empty()) return failure(EditFailure::NotAValue);
  const Table* t = &doc.root();
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Entry* e = t->find(path[i]);
    if (!e) return failure(EditFailure::Missing, path[i]);
    if (i + 1 == path.size()) {
      // An entry without a statement has no `key = value` text of its own, so there is no value to
      // replace.
      if (e->statement.empty()) return failure(EditFailure::NotAValue, path[i]);
      return replace_span(doc, e->value.span(), value_text);
    }
    t = e->value.as_table();
    if (!t) return failure(EditFailure::NotATable, path[i]);
  }
  return failure(EditFailure::Missing);
}

EditResult insert_entry(const Document& doc, const std::vector<std::string>& table_path, std::string_view key,
                        std::string_view value_text) {
  // Walk down, remembering the last table that owns text of its own (a
  // section or an inline table) and the keys below it.
  const Table* t = &doc.root();
  // `anchor` is where text can be written and `below` is the path from there to `t`. If `tls` was
  // made by dotted keys inside [srv], the path srv, tls ends with anchor srv and below "tls", and
  // key `port` is written as `tls.port = ...`.
  const Table* anchor = t;
  std::vector<std::string> below;
  for (std::size_t i = 0; i < table_path.size(); ++i) {
    const Entry* e = t->find(table_path[i]);
    if (!e) {
      // Not there yet: a new section of its own at the end.
      std::string nl(doc.newline());
      std::string block = "[" + format_key_path(table_path) + "]" + nl + format_key(key) + " = " +
                          std::string(value_text) + nl;
      return append_block(doc, block);
    }
    t = e->value.as_table();
    if (!t) return failure(EditFailure::NotATable, table_path[i]);
    if (is_section_table(*t) || t->style == TableStyle::Inline) {
      anchor = t;
      below.clear();
    } else {
      below.push_back(table_path[i]);
    }
  }
  // Checked before any text is built, so the caller gets Exists with the key and not a parse
  // error.
  if (t->find(key)) return failure(EditFailure::Exists, std::string(key));

  // Such a table has no section to extend; its own header is written at the end of the text, which
  // TOML allows after its subtables.
  if (t->style == TableStyle::Implicit) {
    std::string nl(doc.newline());
    return append_block(doc, "[" + format_key_path(table_path) + "]" + nl + format_key(key) + " = " +
                                 std::string(value_text) + nl);
  }

  below.push_back(std::string(key));
  std::string assignment = format_key_path(below) + " = " + std::string(value_text);

  if (anchor->style == TableStyle::Inline) {
    const std::string& text = doc.text();
    std::size_t close = anchor->header.end - 1;  // the '}'
    // Steps back over the blanks before the brace so that the comma follows the last value: `{ a =
    // 1 }` becomes `{ a = 1, b = 2 }`.
    std::size_t at = close;
    while (at > anchor->header.begin + 1 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    // With no entries a leading comma would be invalid, so the braces are rewritten as a whole.
    if (anchor->entries.empty()) return replace_span(doc, Span{anchor->header.begin, anchor->header.end}, "{ " + assignment + " }");
    return splice(doc, at, 0, ", " + assignment);
  }

  // The indentation of the section's last key line, if it has one.
  std::string_view indent;
  std::size_t last_key = 0;
  bool has_key = false;
  // Looks for the key furthest down in this section's own body. Subtables made by headers are
  // passed over, as their indentation says nothing about key lines. `has_key` is separate because
  // 0 is a valid key offset.
  for (const Entry& e : anchor->entries) {
    if (e.key_span.begin >= anchor->section.begin && e.key_span.begin < anchor->body_end &&
        (!e.statement.empty() || (e.value.as_table() && e.value.as_table()->style == TableStyle::Dotted))) {
      if (!has_key || e.key_span.begin > last_key) last_key = e.key_span.begin;
      has_key = true;
    }
  }
  if (has_key) indent = indentation_at(doc, last_key);
  return insert_line(doc, anchor->body_end, std::string(indent) + assignment);
}

EditResult append_block(const Document& doc, std::string_view block) {
  std::string nl(doc.newline());
  std::string insert;
  const std::string& text = doc.text();
  if (!text.empty() && text.back() != '\n') insert += nl;
  insert += block;
  // Ends the block with a line end so that a later append starts on a fresh line.
  if (!block.empty() && block.back() != '\n') insert += nl;
  return splice(doc, text.size(), 0, insert);
}

}  // namespace quendral::toml
