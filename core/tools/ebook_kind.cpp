/*
 * Tells the kind of an e-book by its extension and looks into the file only where the name is not
 * enough. ebook_kind_of opens a file just for "pdb", to compare its Palm type.
 * ebook_locked_with_drm reads the header, works out from it where the encryption field lies, reads
 * two bytes there and lets mobi_header_locked judge them. The functions that take header bytes
 * check the length before they index.
 */
#include "core/tools/ebook_kind.h"

#include <array>
#include <cstdint>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// Type and creator take eight bytes from offset 60, which is why 68 bytes are enough to tell a
// Palm book; 82 is the end of the four-byte record offset at 78.
constexpr std::size_t kPalmTypeAt = 60;
constexpr std::size_t kPalmHead = 68;
constexpr std::size_t kMobiHead = 82;
constexpr std::array<std::string_view, 5> kPalmBooks = {"TEXtREAd", "PNRdPPrs", "DataPlkr", "BOOKMOBI", "TEXtTlDc"};

// The first `want` bytes of the file (fewer when it is shorter), or none.
std::optional<std::string> first_bytes(const fs::path& path, std::uint64_t at, std::size_t want) {
  Result<RegularFile> file = open_regular(path.string());
  if (!file) return std::nullopt;
  std::string bytes(want, '\0');
  // Cut to the count really read, so that a short file gives a short string and fails the callers'
  // length checks instead of showing them zero bytes.
  bytes.resize(read_file_at(*file, at, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

std::optional<std::string> ebook_kind_by_name(const fs::path& path) {
  if (!path.has_filename()) return std::nullopt;
  const std::string name = path.filename().native();
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // A dot in front does not start an extension: ".mobi" has no kind, while "a.b.AZW3" is "azw3".
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  const std::string lower = ascii_lower(extension);
  for (std::string_view kind : {"mobi", "azw", "azw3", "fb2", "lit", "pdb"})
    if (lower == kind) return lower;
  return std::nullopt;
}

bool palm_header_is_book(std::string_view head) {
  if (head.size() < kPalmHead) return false;
  const std::string_view type = head.substr(kPalmTypeAt, 8);
  for (std::string_view book : kPalmBooks)
    if (type == book) return true;
  return false;
}

std::optional<std::uint64_t> mobi_encryption_offset(std::string_view head) {
  if (head.size() < kMobiHead || head.substr(kPalmTypeAt, 8) != "BOOKMOBI") return std::nullopt;
  std::uint64_t record = 0;
  // The bytes 00 00 01 2C give 300, and so a field at 312. The cast keeps bytes from 0x80 up from
  // turning negative, and in 64 bits adding 12 to the largest record offset cannot overflow.
  for (std::size_t i = 78; i < 82; ++i) record = (record << 8) | static_cast<unsigned char>(head[i]);
  return record + 12;
}

bool mobi_header_locked(std::string_view head, std::string_view at_record) {
  if (!mobi_encryption_offset(head) || at_record.size() < 2) return false;
  // Either byte alone is enough, so the order of the two does not matter.
  return at_record[0] != '\0' || at_record[1] != '\0';
}

bool ebook_locked_with_drm(const fs::path& path) {
  std::optional<std::string> head = first_bytes(path, 0, kMobiHead);
  if (!head) return false;
  std::optional<std::uint64_t> at = mobi_encryption_offset(*head);
  if (!at) return false;
  // The offset comes from the file itself and may point past its end; fewer than two bytes then
  // count as unlocked.
  std::optional<std::string> field = first_bytes(path, *at, 2);
  return field && mobi_header_locked(*head, *field);
}

std::optional<std::string> ebook_kind_of(const fs::path& path) {
  std::optional<std::string> kind = ebook_kind_by_name(path);
  // Also hands back none, which is unequal to "pdb" too.
  if (kind != "pdb") return kind;
  std::optional<std::string> head = first_bytes(path, 0, kPalmHead);
  if (!head || !palm_header_is_book(*head)) return std::nullopt;
  return kind;
}

}  // namespace quendral
