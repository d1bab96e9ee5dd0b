#pragma once
// The members of an archive an unpack did not write, for the user to hear
// about: those whose path or link led outside the extraction folder, and
// the links, devices and pipes that are never unpacked.

#include <cstdint>

namespace quendral {

struct MembersLeftOut {
  std::uint64_t outside = 0;  // absolute paths, "..", hard links out
  std::uint64_t special = 0;  // symbolic links, devices, pipes
  MembersLeftOut& operator+=(const MembersLeftOut& o) {
    outside += o.outside;
    special += o.special;
    return *this;
  }
};

}  // namespace quendral
