#pragma once
// The members of an archive an unpack did not write, for the user to hear
// about: those whose path or link led outside the extraction folder, and
// the links, devices and pipes that are never unpacked, and those whose
// name a member before them took (an archive may hold a name twice); and
// the links, devices and pipes inside a folder copied into an archive,
// which holds none of them.

#include <cstdint>

namespace quendral {

struct MembersLeftOut {
  std::uint64_t outside = 0;     // absolute paths, "..", hard links out
  std::uint64_t special = 0;     // symbolic links, devices, pipes
  std::uint64_t not_packed = 0;  // the same on the disk, not packed into an archive
  std::uint64_t same_name = 0;   // a member of its name came out before it: nothing is written over
  MembersLeftOut& operator+=(const MembersLeftOut& o) {
    outside += o.outside;
    special += o.special;
    not_packed += o.not_packed;
    same_name += o.same_name;
    return *this;
  }
  bool any() const { return outside + special + not_packed + same_name > 0; }
};

// The tally of what the calling thread's copies out of and into archives
// left out, for the length of a scope, like the thread's stop flag: the
// file-operation job gives its own, so that its report says it. A thread
// without one counts nothing.
class LeftOutTally {
 public:
  explicit LeftOutTally(MembersLeftOut& into);
  ~LeftOutTally();
  LeftOutTally(const LeftOutTally&) = delete;
  LeftOutTally& operator=(const LeftOutTally&) = delete;

 private:
  MembersLeftOut* previous_;
};

// Adds `left_out` to the calling thread's tally, if it has one.
void tell_left_out(const MembersLeftOut& left_out);

}  // namespace quendral
