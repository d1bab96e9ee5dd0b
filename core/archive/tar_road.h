#pragma once
// Unpacking the selected members of a tar archive of any compression: the
// walk over its entries writes files and folders with their modes, and the
// symbolic links that stay inside the destination (other links, hard links,
// devices and FIFOs are skipped, or refuse a move), and a named member of a compressed
// tar is reached from the nearest restart point of its seek file or from
// the xz block that holds it, not from the start. A compressed tar read from
// its start is read to the end of its data, whose check must hold.

#include <filesystem>

#include "core/archive/extraction_call.h"
#include "core/archive/names_listed_apart.h"
#include "core/archive/tar_reader.h"
#include "core/places/archive_suffixes.h"

namespace quendral {

Status extract_tar_road(const std::filesystem::path& archive, ArchiveKind kind, ExtractionCall& call);

// The walk over the entries `reader` gives, from where it stands; members
// are selected by the names `names` lists them by.
Status walk_tar_entries(TarReader& reader, ExtractionCall& call, const ListedNames& names);

// The decompressed stream positioned at `at` of the tar stream, started
// from the nearest restart point; none when no restart is possible.
Result<std::unique_ptr<ByteStream>> resume_tar_stream(const std::filesystem::path& archive, ArchiveKind kind,
                                                      std::uint64_t at);

}  // namespace quendral
