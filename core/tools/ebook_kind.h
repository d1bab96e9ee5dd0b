#pragma once
// Which files are e-books that calibre reads for us (Mobipocket, Kindle,
// FictionBook, Microsoft LIT and Palm books), and the two looks at a book's
// first bytes made before calibre is started: the Palm database's type,
// and whether a Mobipocket book is locked with DRM.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The kind, also the extension the book is handed to calibre with: "mobi",
// "azw", "azw3", "fb2", "lit" or "pdb" (a .pdb only when its Palm type and
// creator name a book); none for any other file.
std::optional<std::string> ebook_kind_of(const std::filesystem::path& path);

// The kind by the name alone: a .pdb is "pdb" here whatever it holds.
std::optional<std::string> ebook_kind_by_name(const std::filesystem::path& path);

// Whether the first 68 bytes of a Palm database name a book (its type and
// creator at offset 60).
bool palm_header_is_book(std::string_view head);

// Whether a Mobipocket book is locked: its first 82 bytes (`head`) say
// "BOOKMOBI" at offset 60, and the two bytes 12 past its first record's
// offset (`at_record`, read by the caller from that place) are not both
// zero. A header too short to tell, or no record bytes, count as unlocked.
bool mobi_header_locked(std::string_view head, std::string_view at_record);

// The offset of the first record in a Mobipocket header (the big-endian
// value at 78), plus 12: where its encryption field lies. None for a header
// shorter than 82 bytes or of another type.
std::optional<std::uint64_t> mobi_encryption_offset(std::string_view head);

// The same test on the book's file; a file that cannot be read is not
// locked (calibre will tell).
bool ebook_locked_with_drm(const std::filesystem::path& path);

}  // namespace quendral
