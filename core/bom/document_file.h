#pragma once
// The door of the bill-of-materials and provenance views: a cheap test of
// whether a file is one of their documents, and the one reader that takes
// such a document whole into memory. Only regular files are opened, without
// waiting: a pipe or a device named like a document never blocks F3.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/error.h"

namespace quendral::bom {

inline constexpr std::uint64_t kMaxDocumentBytes = 67'108'864;
inline constexpr std::size_t kSniffBytes = 8'192;

struct DocumentReadError {
  enum class Kind : std::uint8_t { Io, TooLarge };
  Kind kind = Kind::Io;
  Error io = Error::io(IoKind::Other);  // Io: what the system said
  std::uint64_t size = 0;  // TooLarge
};

// Yes when the name test accepts the lower-cased file name; else, for a
// name with one of `suffixes`, the content test on the first 8 KiB of a
// regular file no larger than the limit.
bool recognise_document(const std::filesystem::path& path, std::span<const std::string_view> suffixes,
                        const std::function<bool(std::string_view)>& name_test,
                        const std::function<bool(std::string_view)>& content_test);

bool is_bom_name(std::string_view name);
bool looks_like_bom(std::string_view bytes);
bool is_bom_file(const std::filesystem::path& path);

// The whole file as UTF-8 text (broken sequences as U+FFFD), at most
// kMaxDocumentBytes.
std::variant<std::string, DocumentReadError> read_document_file(const std::filesystem::path& path);

}  // namespace quendral::bom
