#pragma once
// One member of an archive to copy out, and the path it lands at (which
// does not exist yet): what a copy of several members asks of an archive in
// one call.

#include <filesystem>
#include <string>

namespace quendral {

struct MemberCopy {
  std::string member;
  std::filesystem::path target;
};

}  // namespace quendral
