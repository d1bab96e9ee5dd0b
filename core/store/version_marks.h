#pragma once
// Reader version marks: the store keeps, per reader of a kind of file, the
// short mark of the reader its rows were made with. When the program's mark
// differs, the files that reader concerns (named by path suffixes such as
// ".pgn" or "/Makefile") are queued to be read and embedded again, with
// their old text and vectors dropped first for readers whose old output must
// not stay searchable, and the new mark is stored in the same transaction.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

// The stored mark still holds: equal bytes, or both unsigned decimal numbers
// (one optional "+", digits, at most 4,294,967,295) with the stored one
// greater, as a newer program may have written.
bool version_mark_matches(std::string_view stored, std::string_view program);

// Applies one mark; the first failing statement's error, the mark then left
// as it was.
Status apply_version_mark(SearchStore& store, std::string_view key, std::string_view mark,
                          const std::vector<std::string>& suffixes, bool drop_text);

// The mark "readers.large" ("1"): files without text larger than `limit`
// are read again.
Status apply_large_readers_setting(SearchStore& store, std::uint64_t limit);

// "." + each extension, in order.
std::vector<std::string> extension_patterns(const std::vector<std::string_view>& extensions);
// The 50 code extensions the second code reader added.
std::vector<std::string> added_code_extension_patterns();
// The 18 companion files of Scid and ChessBase databases.
std::vector<std::string> chess_companion_patterns();
// The 201 suffixes of the first code reader: the diagram and Markdown
// extensions, the code-file extensions and "/" + each build-file name.
std::vector<std::string> code_reader_patterns();

}  // namespace quendral
