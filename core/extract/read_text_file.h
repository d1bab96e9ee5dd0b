#pragma once
// Files that are text by nature (diagram sources, Markdown and the like):
// binary files are refused, text that is not clean UTF-8 is still taken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// Bytes read once at the start to tell text from binary.
inline constexpr std::size_t TEXT_PROBE_SIZE = 8192;

// The file's text, or none when it cannot be read, is not a regular file,
// or holds a NUL byte in its first read. At most `limit` bytes are read
// after that first read. Valid UTF-8 comes back unchanged; damaged UTF-8
// (see looks_like_utf8 in core/base/utf8.h) with U+FFFD for each broken sequence;
// anything else (a legacy encoding) only up to its first invalid byte.
std::optional<std::string> read_text_file(const std::string& path, std::uint64_t limit);

}  // namespace quendral
