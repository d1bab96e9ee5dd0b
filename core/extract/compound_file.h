#pragma once
// Compound files (the OLE2 container of legacy Office documents: Excel 5 to
// 2003 workbooks, Outlook messages): the header, the allocation tables, the
// directory and its tree, and streams read from their sector chains or
// from the mini stream. Every walk over a chain or the tree ends within the
// file's count of sectors, whatever the tables say.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/regular_file.h"

namespace quendral {

inline constexpr char CFB_SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
inline constexpr std::uint32_t CFB_NO_SECTOR = 0xFFFFFFFF;
inline constexpr std::uint32_t CFB_NO_ENTRY = 0xFFFFFFFF;
// Streams shorter than this lie in the mini stream.
inline constexpr std::uint64_t CFB_MINI_CUTOFF = 4096;

enum class CfbEntryType : std::uint8_t { Empty = 0, Storage = 1, Stream = 2, Root = 5 };

struct CfbEntry {
  std::string name;  // UTF-8
  CfbEntryType type = CfbEntryType::Empty;
  std::uint32_t left = CFB_NO_ENTRY;  // siblings in the storage's tree
  std::uint32_t right = CFB_NO_ENTRY;
  std::uint32_t child = CFB_NO_ENTRY;  // the root of a storage's tree
  std::uint32_t first_sector = CFB_NO_SECTOR;
  std::uint64_t size = 0;  // the recorded length (its low 32 bits)
};

struct CompoundFile {
  RegularFile file;
  std::uint64_t file_size = 0;
  std::uint32_t sector_size = 0;
  std::uint32_t first_mini_fat = CFB_NO_SECTOR;
  std::vector<std::uint32_t> fat;
  std::vector<std::uint32_t> directory;  // the directory's sector chain

  // How many directory entries the chain holds.
  std::uint32_t entry_count() const;
};

// One whole sector; none when it starts at or past the end of the file or
// cannot be read.
std::optional<std::string> read_cfb_sector(const RegularFile& file, std::uint32_t sector_size,
                                           std::uint64_t file_size, std::uint32_t sector);

// The sectors of a chain from `first`, while they cover fewer than
// `bytes_needed` bytes and start before the end of the file.
std::vector<std::uint32_t> cfb_sector_chain(std::uint32_t first, const std::vector<std::uint32_t>& fat,
                                            std::uint64_t bytes_needed, std::uint32_t sector_size,
                                            std::uint64_t file_size);

// Reads from a chain as if it were one stream; runs of adjacent sectors
// are read at once. The bytes read: fewer when the chain or the file ends.
std::size_t cfb_read_at(const RegularFile& file, const std::vector<std::uint32_t>& chain, std::uint32_t sector_size,
                        std::uint64_t position, char* buffer, std::size_t size);

// The file read as a compound file: signature, sector sizes, DIFAT, FAT
// and directory chain. None when it is not one.
std::optional<CompoundFile> open_compound_file(RegularFile file);
std::optional<CompoundFile> open_compound_file(const std::string& path);

// Directory entry `index`, or none when it cannot be read whole.
std::optional<CfbEntry> cfb_directory_entry(const CompoundFile& cf, std::uint32_t index);

// The entries of a storage (the root is entry 0), in the order of its tree.
std::vector<std::uint32_t> cfb_children(const CompoundFile& cf, std::uint32_t storage);

// The entry at `path`: storage names joined by "/" from the root (a
// leading "/" is optional), names compared without regard to ASCII case.
std::optional<std::uint32_t> cfb_find(const CompoundFile& cf, std::string_view path);
// The same from the storage at entry `storage` instead of the root: a
// lookup inside one of many storages walks only that storage's tree.
std::optional<std::uint32_t> cfb_find_below(const CompoundFile& cf, std::uint32_t storage, std::string_view path);

// A stream opened for reading by position: a long one through its sector
// chain, a short one copied out of the mini stream.
class CfbStream {
 public:
  std::uint64_t size() const { return size_; }
  // The bytes read at `position`: fewer at the end of the stream.
  std::size_t read_at(std::uint64_t position, char* buffer, std::size_t size) const;

 private:
  friend std::optional<CfbStream> open_cfb_stream(const CompoundFile& cf, const CfbEntry& entry);
  const CompoundFile* cf_ = nullptr;
  std::vector<std::uint32_t> chain_;
  std::string small_;
  bool in_memory_ = false;
  std::uint64_t size_ = 0;
};

// The stream of `entry`, its size the smaller of its recorded length and
// the file's size.
std::optional<CfbStream> open_cfb_stream(const CompoundFile& cf, const CfbEntry& entry);

// The stream at `path` read whole, at most `most` bytes; none when it is
// missing or not a stream.
std::optional<std::string> cfb_read_stream(const CompoundFile& cf, std::string_view path, std::uint64_t most);
// The same for the stream at entry `index`.
std::optional<std::string> cfb_read_entry_stream(const CompoundFile& cf, std::uint32_t index, std::uint64_t most);

}  // namespace quendral
