// Fuzzes the TOML reader. It must never crash or hang. A refused text gets a
// report whose place lies inside the text. An accepted one renders back byte
// for byte, every span in its tree lies inside the text, every key is found
// again by its path, putting a value's own text back in its place gives the
// same text and an equal tree shape, and any value can be replaced by another.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/toml/document.h"
#include "core/toml/edit.h"

namespace {

using namespace quendral::toml;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_span(Span span, std::size_t size) { check(span.begin <= span.end && span.end <= size); }

struct Leaf {
  std::vector<std::string> path;
  Span span;
};

// Walks the tree: spans inside the text, and each key found again through
// its table. Leaves reached by keys alone (not inside arrays) are gathered.
std::size_t walk(const Value& value, const Document& doc, std::vector<std::string>& path, std::vector<Leaf>& leaves,
                 bool in_array) {
  const std::size_t size = doc.text().size();
  std::size_t count = 1;
  check_span(value.span(), size);
  if (const Table* table = value.as_table()) {
    check_span(table->header, size);
    check_span(table->section, size);
    check(table->body_end <= size);
    std::size_t seen = 0;
    table->for_each_by_key([&](const Entry& entry) {
      ++seen;
      check(table->find(entry.key) == &entry);
    });
    check(seen == table->size());
    for (const Entry& entry : table->entries) {
      check_span(entry.key_span, size);
      check_span(entry.statement, size);
      path.push_back(entry.key);
      // Looking a key up from the root costs its depth; deep paths are
      // checked only through their table above.
      if (!in_array && path.size() <= 32) check(doc.find_entry(path) == &entry);
      count += walk(entry.value, doc, path, leaves, in_array);
      path.pop_back();
    }
  } else if (const Array* array = value.as_array()) {
    for (const Value& item : array->items) count += walk(item, doc, path, leaves, true);
  } else {
    if (const Integer* integer = value.as_integer()) {
      if (integer->fits_i64()) (void)integer->as_i64();
      if (integer->fits_u64()) (void)integer->as_u64();
      (void)integer->decimal();
    }
    if (!in_array && value.has_span()) leaves.push_back(Leaf{path, value.span()});
  }
  return count;
}

std::size_t shape(const Document& doc) {
  std::vector<std::string> path;
  std::vector<Leaf> leaves;
  return walk(doc.root_value(), doc, path, leaves, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseResult parsed = Document::parse(text);
  if (!parsed.ok()) {
    check(parsed.error.offset <= text.size());
    check(parsed.error.line >= 1 && parsed.error.column >= 1);
    (void)parsed.error.display(text);
    return 0;
  }
  const Document& doc = *parsed.document;
  check(doc.render() == text);
  for (std::size_t offset = 0; offset <= text.size(); offset += 1 + text.size() / 8) {
    check(doc.line_of(offset) >= 1);
    check(doc.column_of(offset) >= 1);
  }

  std::vector<std::string> path;
  std::vector<Leaf> leaves;
  const std::size_t nodes = walk(doc.root_value(), doc, path, leaves, false);

  // Writing a value's own text back over it changes nothing. A few leaves
  // are enough; each edit parses the whole text again.
  const std::size_t step = leaves.size() / 4 + 1;
  for (std::size_t i = 0; i < leaves.size(); i += step) {
    const Leaf& leaf = leaves[i];
    EditResult same = replace_value(doc, leaf.path, doc.slice(leaf.span));
    check(same.ok());
    check(same.document->text() == text);
    check(shape(*same.document) == nodes);

    // Another plain value fits wherever a value stood.
    EditResult other = replace_value(doc, leaf.path, "0");
    check(other.ok());
    const Value* value = other.document->find(leaf.path);
    check(value != nullptr && value->is_integer());
  }

  // A new key with a plain value always fits into the root table.
  if (doc.root().find("fuzz_added_key") == nullptr) {
    EditResult added = insert_entry(doc, {}, "fuzz_added_key", "1");
    check(added.ok());
    const Value* value = added.document->find(std::vector<std::string>{"fuzz_added_key"});
    check(value != nullptr && value->is_integer());
  }
  return 0;
}
