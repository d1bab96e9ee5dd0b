#pragma once
// One side of a text compare, reduced to where each line starts and a key
// per line (16 bytes a line, whatever its length): a plain text file is read
// once through a 1 MiB buffer and never held; its lines are read back from
// the file by their offsets when shown. Only UTF-16 files and the text of
// documents are held in memory, and are keyed the same way.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/compare/line_diff.h"
#include "core/compare/line_key.h"
#include "core/text/file_stamp.h"
#include "core/text/text_decoding.h"

namespace quendral {

// Lines past this many are not keyed; the side is marked truncated.
inline constexpr std::uint64_t kMaxCompareLines = 10'000'000;
// Bytes of a line that take part in its key.
inline constexpr std::size_t kLineKeyBytes = 262'144;
// The bytes at a file's start that decide its encoding.
inline constexpr std::size_t kEncodingProbe = 65'536;
// The read buffer of a side read from its file.
inline constexpr std::size_t kCompareReadBuffer = 1'048'576;

// Where a side's lines are read back from: the file, a text held (UTF-16
// decoded, a document's text), or the file's bytes taken into memory
// before a change was copied into them (Loaded, decoded as the file is).
struct LineSource {
  enum class Kind { File, Memory, Loaded };
  Kind kind = Kind::File;
  std::filesystem::path path;  // File, Loaded
  std::string text;            // Memory, Loaded: the bytes the offsets point into
};

struct CompareSide {
  std::optional<FileStamp> stamp;  // absent for a document's extracted text
  LineSource lines;
  PagedArray<std::uint64_t> line_starts;  // one more than there are lines
  LineKeys keys;
  bool utf8 = true;  // File: decode lines as UTF-8 (else Windows-1252)
  bool crlf = false;
  // A side held whole from its file (UTF-16), whose text holds LF alone:
  // the lines, in order, that ended in the other line end than `crlf`
  // names. Empty for every other side: its lines keep their own ends.
  std::vector<std::size_t> other_line_ends;
  bool ends_with_newline = false;
  bool truncated = false;
  TextEncoding encoding = TextEncoding::Utf8;

  std::uint64_t line_count() const { return keys.size(); }
};

// The lines of a text split and keyed: the line tables and their flags.
struct KeyedLines {
  PagedArray<std::uint64_t> line_starts;
  LineKeys keys;
  bool crlf = false;
  bool ends_with_newline = false;
  bool truncated = false;
};

// What a side is keyed with; the keys of both sides of one compare must be
// made with the same options.
struct SideOptions {
  bool documents = false;
  LineKeyOptions keys;
};

// Splits the bytes read from `fd` (positioned at the first line, which lies
// at `start`) into lines and keys them. `progress` grows by the bytes of each
// keyed line; a set `stop` ends the read with the `Stopped` error.
Result<KeyedLines> read_line_keys(int fd, std::uint64_t start, LineKeyOptions options, bool windows1252,
                                  std::atomic<std::uint64_t>& progress, const StopFlag& stop);

// The same for a text held in memory; offsets are into the text.
Result<KeyedLines> key_text_lines(std::string_view text, LineKeyOptions options,
                                  std::atomic<std::uint64_t>& progress, const StopFlag& stop);

// Reads one side. Errors: the path and the system's error for its metadata;
// the system's error for reading; the refusals of load_text_file for a side
// held whole; `Stopped`.
Result<CompareSide> load_compare_side(const std::filesystem::path& path, const SideOptions& options,
                                      std::atomic<std::uint64_t>& progress, const StopFlag& stop);

}  // namespace quendral
