#pragma once
// What an unpack writes after every file is in place: the permission bits
// of the folders (deepest first, so that a folder without write permission
// still takes the files written into it) and the symbolic links, made last
// so that no member is ever written through one.
//
// A link comes out only when its target, followed from the link's own
// folder, stays below the destination: the target may climb with leading
// ".." pieces no higher than the destination, then only go down. Any other
// link is left out and counted.

#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/member_writes.h"
#include "core/base/result.h"
#include "core/places/members_left_out.h"

namespace quendral {

struct DeferredMembers {
  struct Folder {
    MemberPlace place;
    std::uint32_t mode = 0;
  };
  struct Link {
    MemberPlace place;
    std::string target;
  };
  std::vector<Folder> folders;
  std::vector<Link> links;
};

// Whether a link at `place` pointing at `target` stays below the place's
// root; a link that is the root itself, within the folder the root lies in.
bool link_stays_inside(const MemberPlace& place, std::string_view target);

// Keeps the link for the end when it stays inside; counts it as left out
// otherwise. False when it was left out.
bool defer_member_link(DeferredMembers& deferred, MembersLeftOut& left_out, const MemberPlace& place,
                       std::string target);

// Reads a link member's data, its target (at most 4 KiB).
Result<std::string> read_link_target(const MemberReadStep& read);

// Makes the links, then sets the folders' modes, deepest first.
Status write_deferred_members(DeferredMembers& deferred);

}  // namespace quendral
