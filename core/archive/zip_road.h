#pragma once
// Unpacking the selected members of a zip: stored and deflated entries,
// WinZip AES and the traditional zip cipher with the password. A whole zip,
// a folder of it or several members of it in one pass are first checked
// for entries that share packed bytes; one named file is read directly by
// its index.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/archive/extraction_call.h"
#include "core/zip/zip_directory.h"

namespace quendral {

Status extract_zip_road(const std::filesystem::path& archive, ExtractionCall& call);

// The index of the one file `name` names; none for a folder or a name the
// zip does not hold.
std::optional<std::size_t> zip_single_file_index(const std::vector<ZipMember>& members, const std::string& name);
// Whether entries share packed bytes or run into the central directory.
Result<bool> zip_data_overlaps(const std::vector<ZipMember>& members, std::uint64_t directory_at);
// The same of the zip at `archive`, its directory read.
Result<bool> zip_shares_packed_bytes(const std::filesystem::path& archive);

}  // namespace quendral
