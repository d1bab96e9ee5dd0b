#pragma once
// calibre's output read back. The results of calibre in its container
// come back as a tar stream; only
// the five files the program asked for are taken from it, each a regular
// file within its limit. Everything else in the stream (other names, paths
// into other folders, links, devices) is read past and dropped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

struct CalibreMeta {
  std::string title;   // at most 500 characters; may be empty
  std::string author;  // without calibre's sort form in brackets; may be empty
};

// The "Title" and "Author(s)" lines of ebook-meta's listing (meta.txt, the
// first 200 lines): the first non-empty value of each wins; "Jane Doe
// [Doe, Jane]" gives "Jane Doe".
CalibreMeta parse_calibre_meta(std::string_view listing);

// A title or author as kept: its first 500 characters.
std::string meta_field_text(std::string_view value);

// The limit of a name the stream may deliver; none for any other name.
// "out.epub", "out.azw3", "out.pdf": 768 MiB; "cover.jpg": 32 MiB;
// "meta.txt": 64 KiB.
std::optional<std::uint64_t> calibre_output_limit(std::string_view name);

// Reads the tar stream through `read` (which fills up to n bytes and gives
// how many, 0 at the end, -1 on an error) and writes each taken entry into
// `out_dir` under its name. A taken entry over its limit ends with
// "ebook.too_large". The stream is always read to its end.
Status unpack_calibre_stream(const std::function<long(char*, std::size_t)>& read,
                             const std::filesystem::path& out_dir);

// The same from a pipe, which is closed at the end.
Status unpack_calibre_output(int fd, const std::filesystem::path& out_dir);

}  // namespace quendral
