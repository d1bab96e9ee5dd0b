#include "core/places/archive_suffixes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <array>
#include <string>

#include "core/base/ascii_case.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

struct ArchiveSuffix {
  std::string_view text;
  ArchiveKind kind;                 // what the item operations open it as
  bool pack;                        // a new archive may have it; an unpacked folder's name loses it
  ArchiveNaming shown;              // what the commands make of a folder inside one
};

using K = ArchiveKind;
using N = ArchiveNaming;

// The eighteen suffixes in the order a name is tried (a longer suffix
// before the one it ends in: ".tar.gz" before ".tar"), so the first match is
// the right one; ".cbz" and ".mbox" are tried after them and are no names of
// a new archive.
constexpr std::array<ArchiveSuffix, 20> kSuffixes{{
    {".tar.gz", K::TarGz, true, N::Writable},
    {".tgz", K::TarGz, true, N::Writable},
    {".tar.bz2", K::TarBz2, true, N::Writable},
    {".tbz2", K::TarBz2, true, N::Writable},
    {".tbz", K::TarBz2, true, N::None},
    {".tar.xz", K::TarXz, true, N::Writable},
    {".txz", K::TarXz, true, N::Writable},
    {".tar.zst", K::TarZst, true, N::Writable},
    {".tzst", K::TarZst, true, N::Writable},
    {".tar", K::Tar, true, N::Writable},
    {".7z", K::SevenZ, true, N::Writable},
    {".7z.001", K::SevenZ, true, N::ReadOnly},
    {".zip", K::Zip, true, N::Writable},
    {".jar", K::Zip, true, N::Writable},
    {".apk", K::Zip, true, N::None},
    {".nupkg", K::Zip, true, N::None},
    {".whl", K::Zip, true, N::None},
    {".vsix", K::Zip, true, N::None},
    {".cbz", K::Zip, false, N::Writable},
    {".mbox", K::Mailbox, false, N::ReadOnly},
}};

// The name ends in the suffix and has more before it.
bool longer_and_ends_in(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && name.ends_with(suffix);
}

// The disk-image endings a name alone tells (".img" and ".vhd" need the
// content as well); the archive provider opens them while the user's switch
// is on (a disk image, a CHM help file, a CBR comic).
constexpr std::array<std::string_view, 10> kDiskImageSuffixes{".dmg", ".vhdx", ".vmdk", ".qcow2", ".qcow",
                                                              ".vdi",  ".iso",  ".wim",  ".chm",   ".cbr"};

// `lower` is a name in ASCII lower case.
bool has_disk_image_suffix(std::string_view lower) {
  return std::any_of(kDiskImageSuffixes.begin(), kDiskImageSuffixes.end(),
                     [&](std::string_view s) { return longer_and_ends_in(lower, s); });
}

}  // namespace

bool is_tar_family(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Tar:
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
    case ArchiveKind::TarXz:
    case ArchiveKind::TarZst:
      return true;
    default:
      return false;
  }
}

std::optional<ArchiveKind> archive_kind_by_name(const fs::path& path) {
  const fs::path file = path.filename();
  if (file == "." || file == "..") return std::nullopt;
  const std::string name = ascii_lower(file.native());
  for (const ArchiveSuffix& s : kSuffixes)
    if (name.ends_with(s.text)) return s.kind;
  return std::nullopt;
}

bool is_split_7z_first_part(const fs::path& path) {
  return ascii_lower(path.filename().native()).ends_with(".7z.001");
}

bool has_pack_suffix(const fs::path& path) {
  if (!path.has_filename()) return false;
  const std::string name = ascii_lower(path.filename().native());
  return std::any_of(kSuffixes.begin(), kSuffixes.end(),
                     [&](const ArchiveSuffix& s) { return s.pack && name.ends_with(s.text); });
}

ArchiveNaming archive_naming(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (has_disk_image_suffix(lower)) return ArchiveNaming::ReadOnly;
  ArchiveNaming found = ArchiveNaming::None;
  for (const ArchiveSuffix& s : kSuffixes) {
    if (s.shown == ArchiveNaming::None || !longer_and_ends_in(lower, s.text)) continue;
    if (s.shown == ArchiveNaming::ReadOnly) return ArchiveNaming::ReadOnly;
    found = ArchiveNaming::Writable;
  }
  return found;
}

}  // namespace quendral

namespace quendral {

namespace {

std::atomic<std::uint64_t> g_temp_dirs{0};

bool regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The last component when it is a plain name.
std::optional<std::string> plain_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name.native();
}

}  // namespace

std::optional<ArchiveKind> archive_kind_of(const fs::path& path) {
  if (auto by_name = archive_kind_by_name(path)) return by_name;
  if (is_oci_layout(path)) return ArchiveKind::OciLayout;
  return std::nullopt;
}

bool has_archive_suffix(const fs::path& path) {
  auto name = plain_file_name(path);
  return name && archive_kind_by_name(*name).has_value();
}

bool is_oci_layout(const fs::path& path) {
  auto name = plain_file_name(path);
  return name && *name == "index.json" && regular_file(path.parent_path() / "oci-layout");
}

bool disk_image_suffix_of_name(const fs::path& path) {
  auto name = plain_file_name(path);
  if (!name) return false;
  return has_disk_image_suffix(ascii_lower(*name));
}

Result<fs::path> archive_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = tmp != nullptr ? fs::path(tmp) : fs::path("/tmp");
  const std::uint64_t n = g_temp_dirs.fetch_add(1);
  fs::path dir = base / ("quendral-archive-" + std::to_string(::getpid()) + "-" + std::to_string(n));
  if (::mkdir(dir.c_str(), 0700) != 0) return Error::os(errno, dir.string());
  if (::chmod(dir.c_str(), 0700) != 0) return Error::os(errno, dir.string());
  return dir;
}

}  // namespace quendral
