#pragma once
// index.bin: the name index saved in the program's cache folder, so that a
// restarted helper (or a program that indexes by itself) answers at once
// from the saved copy while it builds a fresh one.
//
// Little-endian throughout, no padding: "QUENDIX1"; u32 length and the
// roots joined by NUL; u32 length and the name exclusions joined by NUL;
// u32 N entries; u32 T bytes of names; N entries of 12 bytes (parent u32,
// name offset u32, name length u16, flags u8, one byte 0); the T bytes of
// names; u32 R and R archive stamps of 20 bytes (entry u32, size u64,
// modified ns u64); the build stamp (start u64, milliseconds u64; 0 and 0
// for none). A file that ends before R has no stamps at all.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/index/name_index.h"

namespace quendral {

inline constexpr std::string_view kNameIndexMagic = "QUENDIX1";

// (cache folder)/quendral/index.bin and .../search.db; none without a cache
// folder.
std::optional<std::filesystem::path> name_index_path();
std::optional<std::filesystem::path> search_store_path();

// The saved index with its lookups made again; the error of reading the
// file, or "index.bad_file" for anything that does not pass every check.
Result<NameIndex> read_name_index(const std::filesystem::path& path);
Result<NameIndex> parse_name_index(std::string_view bytes);

// The bytes of index.bin for `index`.
std::string name_index_bytes(const NameIndex& index);

// Writes index.bin through a temporary file of its own beside it, synced
// and renamed over the old one; the folder is made private to the user. On
// failure the old file stays and the temporary one is removed.
Status write_name_index(const NameIndex& index, const std::filesystem::path& path);

// write_name_index; a failure is logged once when `log_failure` (the
// helper's index) and otherwise dropped: the index in memory is unaffected
// and the next build saves again.
void save_name_index(const NameIndex& index, const std::filesystem::path& path, bool log_failure);

}  // namespace quendral
