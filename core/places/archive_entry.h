#pragma once
// What the archive places speak in: a path split at the archive file it
// runs through, one member of an archive's listing, and the rule a rewrite
// keeps the existing members by.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quendral {

// A path that runs through an archive file: the archive itself and the
// "/"-separated member path inside it (empty for the archive's root).
struct ArchivePath {
  std::filesystem::path archive;
  std::string member;
};

// One member of an archive's listing.
struct ArchiveEntry {
  std::string path;
  std::uint64_t size = 0;
  bool is_folder = false;
  std::int64_t mtime = 0;
  bool encrypted = false;  // its data needs the archive's password
};

// For each existing member name, the name to keep it under, or none to drop it.
using KeepRule = std::function<std::optional<std::string>(const std::string& name)>;

}  // namespace quendral
