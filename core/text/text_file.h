#pragma once
// A whole file loaded as text that may be edited and written back: the
// built-in editor opens files through it, the text compare reads UTF-16
// sides with it. What cannot be saved safely is refused.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/text/file_stamp.h"
#include "core/text/text_decoding.h"

namespace quendral {

// At most this many bytes are loaded as editable text (16 MiB).
inline constexpr std::uint64_t kEditableTextLimit = 16'777'216;

struct TextFile {
  std::string text;  // every CR LF turned into LF; no byte-order mark
  FileStamp stamp;   // size and modification time when read
  bool crlf = false; // at least one CR LF, and at least half the line ends are
  bool mixed_line_ends = false;  // some line ends are CR LF and others LF alone
  // With mixed line ends, the lines (counted from 0) whose end is not the
  // one `crlf` names, in order; empty otherwise.
  std::vector<std::size_t> other_line_ends;
  TextEncoding encoding = TextEncoding::Utf8;
};

// Loads the file (links followed). Errors: the system's error for the
// metadata or the read; "editor.not_a_file" for anything but a regular
// file; "editor.too_big" {size} past 16 MiB, also for a file that grew past
// it since its metadata was read; "editor.binary" for bytes that are not
// text that can be written back. Blocks on the file system.
Result<TextFile> load_text_file(const std::filesystem::path& path);

// Whether text of `cr_lf` CR LF pairs among `line_feeds` LFs is taken to use
// CR LF line ends.
inline bool uses_crlf(std::uint64_t cr_lf, std::uint64_t line_feeds) { return cr_lf >= 1 && 2 * cr_lf >= line_feeds; }

// The bytes of a line end: CR LF, or LF alone.
inline std::string_view line_end(bool crlf) { return crlf ? "\r\n" : "\n"; }

}  // namespace quendral
