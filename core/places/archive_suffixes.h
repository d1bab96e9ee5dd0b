#pragma once
// Archives known by their names: the one table of archive suffixes and what
// each tells the item operations (the kind they open it as), the packing and
// unpacking (the names a new archive may have, and what an unpacked folder's
// name loses), and the screen's commands (whether a folder inside one may be
// written). ASCII letters are folded before any suffix is compared.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// The kinds of archive the program reads. A container image is an OCI image
// layout (its "index.json") or a plain tar that the image registry opens as
// an image (core/archive/image_registry.h): such a tar keeps the kind Tar.
enum class ArchiveKind { Tar, TarGz, TarBz2, TarXz, TarZst, Zip, SevenZ, DiskImage, Mailbox, OciLayout };

bool is_tar_family(ArchiveKind kind);

// How the screen's commands treat a folder inside an archive of that name.
enum class ArchiveNaming : std::uint8_t { None, Writable, ReadOnly };

// The archive kind a name alone tells: the tar family, zip and its
// relatives, 7z and mailboxes.
std::optional<ArchiveKind> archive_kind_by_name(const std::filesystem::path& path);
// The name ends in ".7z.001".
bool is_split_7z_first_part(const std::filesystem::path& path);
// The name ends in one of the eighteen suffixes a new archive may have.
bool has_pack_suffix(const std::filesystem::path& path);
// What the commands make of a name that is longer than an archive suffix it
// ends in: a read-only suffix wins over a writable one, and a disk image's
// name (disk_image_suffix_of_name) is read-only.
ArchiveNaming archive_naming(std::string_view name);

}  // namespace quendral

namespace quendral {

// The kind of archive a path is by the name's ending (ASCII case folded),
// or the "index.json" of an OCI image layout; none otherwise. Disk images
// are known by the archive provider (core/archive/archive_provider.h),
// which opens them while the user's switch is on.
std::optional<ArchiveKind> archive_kind_of(const std::filesystem::path& path);
// The name ends in an archive suffix (the table, ".cbz" or ".mbox"); never
// looks at the disk.
bool has_archive_suffix(const std::filesystem::path& path);
// "index.json" beside a regular file "oci-layout".
bool is_oci_layout(const std::filesystem::path& path);
// The name ends in one of the plain disk-image suffixes (".iso", ".vmdk" …);
// ".vhd" and ".img" count only when the disk-image reader recognises the
// content (core/archive/disk_image_facts.h).
bool disk_image_suffix_of_name(const std::filesystem::path& path);

// A new private folder "quendral-archive-<pid>-<n>" in TMPDIR (or /tmp).
Result<std::filesystem::path> archive_temp_dir();

}  // namespace quendral
