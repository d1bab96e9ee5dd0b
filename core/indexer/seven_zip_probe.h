#pragma once
// A look at a 7z archive's headers before it is read member by member: how
// large its encoded header unpacks to, and whether its folders are
// encrypted (the 7zAES coder), from the start header and the next header
// alone, without decoding anything.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

inline constexpr std::uint64_t SEVEN_ZIP_HEADER_LIMIT = 16777216;  // 16 MiB unpacked

// One folder of a 7z archive: its coders' method ids and its unpack sizes.
struct SevenZipFolder {
  std::vector<std::string> coder_ids;
  std::vector<std::uint64_t> unpack_sizes;
};

struct SevenZipHeaderFacts {
  bool encoded = false;  // the next header is packed (its folders are the header's own)
  std::vector<SevenZipFolder> folders;
  std::uint64_t largest_header_unpack = 0;  // 0 for a plain header
};

// Reads the next header's bytes (what follows the start header at its
// offset); none when they cannot be read.
std::optional<SevenZipHeaderFacts> read_7z_next_header(std::string_view next_header);

// The same for a whole archive in memory, start header first.
std::optional<SevenZipHeaderFacts> probe_7z_bytes(std::string_view archive);

// Whether a coder of any folder is 7zAES (06 F1 07 01).
bool is_encrypted_7z(const std::vector<SevenZipFolder>& folders);

// True for the first volume of a split archive (".7z.001"), an archive whose
// headers cannot be read, and one whose encoded header unpacks to more than
// 16 MiB.
bool skip_7z_for_index(const std::string& path);

// The facts of the archive file, none when they cannot be read.
std::optional<SevenZipHeaderFacts> probe_7z_file(const std::string& path);

}  // namespace quendral
