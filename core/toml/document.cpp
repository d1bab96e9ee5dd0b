/*
 * Looks up values by key path and turns byte offsets into lines, columns and text. Both path forms
 * of find end in find_entry, which walks the tables from the root. The position methods share
 * line_starts_, the sorted offsets at which lines begin.
 */
#include "core/toml/document.h"

#include <algorithm>

namespace quendral::toml {

const Value* Document::find(std::string_view dotted_path) const {
  std::optional<std::vector<std::string>> path = split_dotted_key(dotted_path);
  return path ? find(*path) : nullptr;
}

const Value* Document::find(const std::vector<std::string>& path) const {
  if (path.empty()) return &root_;
  const Entry* e = find_entry(path);
  return e ? &e->value : nullptr;
}

const Entry* Document::find_entry(const std::vector<std::string>& path) const {
  const Table* t = &root();
  const Entry* e = nullptr;
  for (const std::string& key : path) {
    // A non-table leaves `t` null, which is an error only if another key follows; as the last step
    // it is a valid result.
    if (!t) return nullptr;
    e = t->find(key);
    if (!e) return nullptr;
    t = e->value.as_table();
  }
  return e;
}

std::string_view Document::slice(Span span) const {
  std::size_t b = std::min(span.begin, text_.size());
  std::size_t e = std::min(std::max(span.end, b), text_.size());
  return std::string_view(text_).substr(b, e - b);
}

std::size_t Document::line_of(std::size_t offset) const {
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  return static_cast<std::size_t>(it - line_starts_.begin());
}

std::size_t Document::column_of(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  std::size_t start = line_starts_[line_of(offset) - 1];
  std::size_t column = 1;
  // Skips UTF-8 continuation bytes, so a two-byte character adds one column.
  for (std::size_t i = start; i < offset; ++i)
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
  return column;
}

std::size_t Document::line_start(std::size_t line) const {
  if (line == 0) return 0;
  return line <= line_starts_.size() ? line_starts_[line - 1] : text_.size();
}

std::string_view Document::newline() const {
  std::size_t lf = text_.find('\n');
  return lf != std::string::npos && lf > 0 && text_[lf - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace quendral::toml
