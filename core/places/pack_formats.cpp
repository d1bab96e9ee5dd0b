#include "core/places/pack_formats.h"

#include "core/base/ascii_case.h"
#include "core/places/archive_suffixes.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool ends_with_folded(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (ascii_lower(name[name.size() - ending.size() + i]) != ending[i]) return false;
  }
  return true;
}

// The eighteen rows of the suffix table, in its order.
constexpr std::array<std::string_view, 18> kTableSuffixes{
    ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tbz", ".tar.xz", ".txz", ".tar.zst", ".tzst",
    ".tar",    ".7z",  ".7z.001",  ".zip",  ".jar", ".apk",    ".nupkg", ".whl", ".vsix"};

std::optional<std::string_view> table_suffix_of(std::string_view name) {
  for (std::string_view s : kTableSuffixes)
    if (ends_with_folded(name, s)) return s;
  return std::nullopt;
}

}  // namespace

const std::vector<PackFormat>& pack_formats() {
  static const std::vector<PackFormat> formats{
      {"zip", {".zip"}, true},
      {"7z", {".7z"}, true},
      {"tar", {".tar"}, false},
      {"tar_gz", {".tar.gz", ".tgz"}, false},
      {"tar_bz2", {".tar.bz2", ".tbz2", ".tbz"}, false},
      {"tar_xz", {".tar.xz", ".txz"}, false},
      {"tar_zst", {".tar.zst", ".tzst"}, false},
  };
  return formats;
}

const PackFormat* pack_format_of_name(std::string_view name) {
  // ".tar" ends ".tar.gz" names too: the format whose ending is longest wins.
  const PackFormat* best = nullptr;
  std::size_t best_len = 0;
  for (const PackFormat& f : pack_formats())
    for (std::string_view e : f.endings)
      if (ends_with_folded(name, e) && e.size() > best_len) {
        best = &f;
        best_len = e.size();
      }
  return best;
}

std::string pack_target_name(std::string_view name, bool backwards) {
  const auto& formats = pack_formats();
  const PackFormat* current = pack_format_of_name(name);
  std::size_t next;
  if (current) {
    const std::size_t i = static_cast<std::size_t>(current - formats.data());
    next = backwards ? (i + formats.size() - 1) % formats.size() : (i + 1) % formats.size();
  } else {
    next = backwards ? formats.size() - 1 : 0;
  }
  std::string stem(name);
  if (auto s = table_suffix_of(name)) stem.resize(name.size() - s->size());
  return stem + std::string(formats[next].endings.front());
}

fs::path extract_folder_for(const fs::path& archive, const fs::path& destination) {
  // The archive's bytes as they are, UTF-8 or not: the folder is named as
  // the archive is.
  const std::string name = archive.filename().native();
  std::string stem = name;
  // A name that is only a suffix keeps it: the folder never is the destination itself.
  if (auto s = table_suffix_of(name); s && name.size() > s->size()) {
    stem = name.substr(0, name.size() - s->size());
  } else if (!s) {
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) stem = name.substr(0, dot);
  }
  if (is_oci_layout(archive)) {
    const fs::path layout = archive.parent_path().filename();
    if (!layout.empty()) return destination / layout;
  }
  return destination / stem;
}

}  // namespace quendral
