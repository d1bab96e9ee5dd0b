#pragma once
// One member of an archive to copy out, and the path it lands at (which
// does not exist yet): what a copy of several members asks of an archive in
// one call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

// What a file the unpacking made itself looks like right after it was
// closed: its size and modification time, known without asking the file
// system again.
struct MadeFile {
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int32_t mtime_nsec = 0;
};

struct MemberCopy {
  std::string member;
  std::filesystem::path target;
  // Set by an unpacking that made the target as one new file.
  std::optional<MadeFile> made = std::nullopt;
};

}  // namespace quendral
