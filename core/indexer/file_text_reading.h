#pragma once
// Reading a file's text from disk: plain files line by line (binary files
// refused by a NUL byte near the start, text in a legacy encoding taken
// with its broken bytes replaced), and the whole text of a file streamed
// piece by piece, documents through their extractors, without holding it in
// memory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quendral {

// The most of a file `stream_file_text` reads as plain text.
inline constexpr std::uint64_t STREAM_TEXT_CAP = 1073741824;  // 1 GiB

// Whether the bytes, although not valid UTF-8, read as text: in their first
// 64 KiB the broken sequences are fewer than the other characters outside
// ASCII.
bool looks_like_text(std::string_view bytes);

// Reads the file through a 64 KiB buffer and hands over each line without
// its line break (a line over 64 MiB in 64 MiB pieces) until the callback
// answers false or `cap` bytes were read. False when the file cannot be
// opened or read, or is not text (a NUL byte in its first 8,192 bytes, or
// broken UTF-8 in a file that does not look like text: then what came
// before the first broken byte is still handed over).
bool read_plain_text_pieces(const std::string& path, std::uint64_t cap,
                            const std::function<bool(std::string_view line)>& each_line);

// Spreadsheets, word-processing documents, presentations, e-books and web
// pages, by the extension of the last component (any letter case).
bool is_document_name(std::string_view path);

enum class TextReadOutcome : std::uint8_t {
  Stopped = 0,   // a document reader finished but was told to stop early
  Complete = 1,  // handed over to its end (or to the plain-text cap)
  NotText = 2,   // cannot be read as text
};

// A spreadsheet, word-processing document, presentation, e-book or web page
// (`is_document_name`) read as the indexer reads it: its reader writes into
// a sink with a consumer, so it keeps the budgets it has for the indexer
// rather than a preview's (a document too large for a preview still gives
// its text), and each line goes to `each_line` as it comes, a
// presentation's without the placeholders of slide templates. `limit` is
// the largest file read. NotText when the file is no such document or
// cannot be read as one; Stopped when its reader ran out of time.
TextReadOutcome stream_document_lines(const std::string& path, std::uint64_t limit,
                                      const std::function<void(std::string_view line)>& each_line);

// The file's text as the reading pass would make it, handed over piece by
// piece on the calling thread: a line (or paragraph) a piece, and a run of
// blank lines between lines of source code as one empty piece.
TextReadOutcome stream_file_text(const std::string& path, const std::function<void(std::string_view)>& each_piece);

}  // namespace quendral
