#pragma once
// What one unpacking call carries through the road of its archive's kind:
// the selection, the byte budget it may still write, whether it moves, the
// password, the flags the road sets, and the folders its members are
// written into.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/deferred_members.h"
#include "core/archive/member_writes.h"
#include "core/places/members_left_out.h"

namespace quendral {

struct ExtractionCall {
  MemberSelection selection;
  std::uint64_t budget = kNoByteBudget;
  bool moving = false;
  std::optional<std::string> password;
  bool member_found = false;   // a selected member was given a place
  std::vector<bool> picks_found;  // the same for each pick of the selection
  // For each pick that was one file, written by this call: the file as it
  // was closed.
  std::vector<std::optional<MadeFile>> picks_made;
  bool password_used = false;  // the password was needed for what was written
  // The archive's compressed data failed its decoder, at the check at its
  // end or as damaged: no member this pass wrote can be trusted, and each
  // read again would fail alike.
  bool stream_damaged = false;
  // The zip's entries share packed bytes: it would unpack to far more than
  // it holds, so only one file comes out of it at a time, never several
  // together nor one after the other in the same copy.
  bool shares_packed_bytes = false;
  // Members of the selected name the walk passes over before the one it
  // writes: a name an archive holds more than once stands for its last
  // member, as the listing shows it and tar unpacks it.
  std::uint64_t earlier_same = 0;
  MembersLeftOut left_out;     // members skipped: no safe place, or links and devices
  DeferredMembers deferred;    // folder modes and links, written after the files
  MemberFolders folders;       // the folder the last file went into, and the umask
  // Where the selected member points, when it is a link (symbolic or hard).
  std::optional<std::string> selected_link;

  // The member `name` is a link to `target`: noted when it is the one selected.
  void met_link(std::string_view name, std::string_view target) {
    if (!selection.name.empty() && name == selection.name) selected_link = std::string(target);
  }

  // The file member `name` found its place taken, by a member of its name
  // that came out before it: nothing is written over. A copy leaves it out
  // and says so; a move is refused, as the archive's rewrite would take
  // every member of that name out of it.
  Status left_out_as_taken(std::string_view name) {
    if (moving) return member_held_twice(name);
    ++left_out.same_name;
    return {};
  }

  // A selected member was given `place`.
  void found(const MemberPlace& place) {
    member_found = true;
    if (!selection.picks.empty()) {
      picks_found.resize(selection.picks.size());
      picks_found[place.pick] = true;
    }
  }
  // Where the file written at `place` is noted when it is a pick by
  // itself; none for any other.
  MadeFile* made_for(const MemberPlace& place) {
    if (selection.picks.empty() || !place.parts.empty()) return nullptr;
    picks_made.resize(selection.picks.size());
    return &picks_made[place.pick].emplace();
  }
};

}  // namespace quendral
