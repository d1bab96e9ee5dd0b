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
// modified ns u64); "QFOLDED1", u32 T and the T bytes of the names folded
// as the index keeps them (name_index.h), read in place of folding the
// names again; the build stamp (start u64, milliseconds u64; 0 and 0 for
// none). A file that ends before R has no stamps at all; one without the
// folded names (as files were saved before) has its names folded on
// reading; one whose folded names are cut short has no build stamp. The
// roots end in as many NULs as put the entries at a multiple of 4 bytes
// from the start, where a reader may use them in place.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/owned_fd.h"
#include "core/base/result.h"
#include "core/index/name_index.h"

namespace quendral {

inline constexpr std::string_view kNameIndexMagic = "QUENDIX1";
inline constexpr std::string_view kFoldedNamesTag = "QFOLDED1";

// (cache folder)/quendral/index.bin and .../search.db; none without a cache
// folder.
std::optional<std::filesystem::path> name_index_path();
std::optional<std::filesystem::path> search_store_path();

// The saved index with its lookups made again; the error of reading the
// file, or "index.bad_file" for anything that does not pass every check.
// Read into memory: for any file, which may change while it is read.
Result<NameIndex> read_name_index(const std::filesystem::path& path);
Result<NameIndex> parse_name_index(std::string_view bytes);
// The same for the open file `fd` (or the file at `path`), whose entries,
// names and folded names the index then reads in place from private
// mappings (index_region.h) rather than from copies. The file must stay as
// it is while the index lives, which index.bin does as far as the program
// goes: write_name_index replaces it whole in the private cache folder,
// never changes it. The index keeps the file's stamp (mapped_file).
Result<NameIndex> map_name_index(int fd);
Result<NameIndex> map_name_index(const std::filesystem::path& path);

// Whether what `index` reads in place may be read: nothing of it is mapped,
// or the file it is mapped from has the size and modification time it had
// then. False once a hand outside the program cut the file or wrote over
// it: its mapped pages are then read no more (a page past the new end
// would fault), and the index's owner builds it again.
bool mapped_file_intact(const NameIndex& index);

// The bytes of index.bin for `index`.
std::string name_index_bytes(const NameIndex& index);

// Writes index.bin through a temporary file of its own beside it, synced
// and renamed over the old one; the folder is made private to the user. On
// failure the old file stays and the temporary one is removed. With
// `written`, that gets a descriptor of the file written, open for reading.
Status write_name_index(const NameIndex& index, const std::filesystem::path& path, OwnedFd* written = nullptr);

// Makes `index`, just saved into the file `fd`, read its entries, names and
// folded names from that file in place: the copies it held are freed, and
// the file's stamp is kept. False when the file does not have the size the
// index gives it or cannot be mapped; the index is then left as it was.
bool read_in_place(NameIndex& index, int fd);

// Hands back the pages of index.bin that the entries, names and folded
// names still hold as the file has them, such as those a pass over the
// whole index read in; the pages a change wrote to stay. The kernel keeps
// them in its cache, so the next reader finds them at once. No thread may
// change the index meanwhile.
void release_unchanged_index_pages(NameIndex& index);

// write_name_index; a failure is logged once when `log_failure` (the
// helper's index) and otherwise dropped: the index in memory is unaffected
// and the next build saves again.
void save_name_index(const NameIndex& index, const std::filesystem::path& path, bool log_failure,
                     OwnedFd* written = nullptr);

}  // namespace quendral
