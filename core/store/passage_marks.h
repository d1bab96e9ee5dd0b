#pragma once
// Passage-limit marks: when the way long texts of one kind are cut into
// passages changed, every fully embedded file of that kind whose stored text
// comes within the kind's margin of 4 MiB is queued for the meaning pass
// again. Candidates are read in pages of 2,000 ids, each page one short
// transaction, so that searches get the store between pages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

using PathTest = std::function<bool(std::string_view path)>;

// Applies the mark `key` ("1") with the kind's margin in bytes and its test.
Status apply_passages_setting(SearchStore& store, std::string_view key, std::int64_t margin, const PathTest& concerns);

// The extension of the path's last component as it stands: the text after
// its last ".", none for a name without one, whose only "." is its first
// character, or that is not a plain name.
std::optional<std::string_view> path_extension(std::string_view path);

// Office documents, workbooks, slides, e-books and web pages, by their
// lower-cased extension (valid UTF-8 only).
bool is_document_file(std::string_view path);
// .xls and .xlsb, ASCII case ignored.
bool is_xls_workbook(std::string_view path);
// .epub, .html, .xhtml and .htm, ASCII case ignored.
bool is_book_or_page(std::string_view path);

}  // namespace quendral
