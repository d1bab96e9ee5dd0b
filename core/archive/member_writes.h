#pragma once
// The few steps every way of unpacking an archive puts members on disk
// through: where a member lands below its destination (never outside it),
// the refusal of a member without a safe place while moving, writing one
// member as a new file in 8 KiB pieces under a stop check and a byte budget,
// the reader that notices a member that ends early, and the guard that
// refuses a zip whose entries share their packed bytes.
//
// The folders below the destination are made and opened one name at a time
// through folder descriptors, never through a link; a member file is created
// only where nothing stands yet.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/owned_fd.h"
#include "core/base/result.h"
#include "core/places/member_copy.h"

namespace quendral {

inline constexpr std::uint64_t kNoByteBudget = std::numeric_limits<std::uint64_t>::max();
// The latest modification time a member is given: 9999-12-31 23:59:59.
inline constexpr std::int64_t kLatestMemberTime = 253'402'300'799;

// One of several members an unpacking call takes out in one pass (a
// folder with what lies below it), and the path it lands at.
struct MemberPick {
  std::string name;
  std::filesystem::path destination;
};

// What one unpacking call selects: a member (and what lies below it), the
// whole archive when the name is empty, or with picks each picked member
// at its own destination (the name then stays empty).
struct MemberSelection {
  std::string name;
  std::string prefix;  // name + "/"
  std::filesystem::path destination;
  std::vector<MemberPick> picks;
  // A pick's index by its name, made when first needed: picks in the
  // archive's order never need it.
  mutable std::unordered_map<std::string, std::size_t> pick_of;
  mutable bool pick_table_made = false;
  // The pick after the last one met by its own name: an archive read in
  // its order meets the picks so, one after the other, told without the
  // table. Only while no two picks share a name.
  mutable std::size_t next_pick = 0;
  bool picks_unique = true;
};
MemberSelection member_selection(std::string name, std::filesystem::path destination);
MemberSelection member_picks(std::vector<MemberPick> picks);
// The member is the named one or lies below it (every member when the name
// is empty), or below one of the picks.
bool member_selected(const MemberSelection& selection, std::string_view member);

// Where a member lands: the destination and the names below it, each
// followed without leaving the folder before it; `pick` is the index of
// the pick it belongs to.
struct MemberPlace {
  std::filesystem::path root;
  std::vector<std::string> parts;
  std::size_t pick = 0;
  // Instead of `root`, the target of the pick in the selection the place
  // was found in: a place filled again member after member copies no
  // path. It serves while that selection lives.
  const std::filesystem::path* pick_root = nullptr;
  const std::filesystem::path& base() const { return pick_root ? *pick_root : root; }
  std::filesystem::path path() const;
};

// None when the member is not selected or would land outside the
// destination (a ".." piece). Empty pieces vanish, so "/etc/x" lands at
// destination/etc/x.
std::optional<MemberPlace> member_target_path(const MemberSelection& selection, std::string_view member);
// The same into `place`, whose storage is used again: a pass over thousands
// of members keeps one. A pick's place refers to the pick's target in
// `selection` (pick_root). False (and `place` of no use) where the above
// gives none.
bool member_target_path(const MemberSelection& selection, std::string_view member, MemberPlace& place);

// For a member without a place: the refusal "<name> cannot come out of the
// archive here, so nothing was moved" when moving and selected; nothing
// (skip it) otherwise.
Status refuse_unsafe_member(bool moving, const MemberSelection& selection, std::string_view member);
Error cannot_come_out(std::string_view member);

// Whether a member's file could not be made because something stands at
// its place already (in a call whose destination was free, a member of the
// same name that came out before it).
bool member_place_taken(const Error& error);
// "{name} is in the archive more than once, and only one of them can come
// out, so nothing was moved": a move's rewrite of the archive would take
// every member of the name out of it.
Error member_held_twice(std::string_view member);

// The folder the member at `place` lies in, opened (and made where
// missing) one name at a time below the root without following a link;
// `last` is the member's own name.
Result<OwnedFd> open_member_parent(const MemberPlace& place, std::string& last);

// Makes the folder at `place` with every missing folder on the way.
Status make_member_folder(const MemberPlace& place);

// What the member files of one unpacking call share: the process's
// file-creation mask, read once, and the folder the last member went into,
// held open, so that a run of members in one folder (thousands of small
// files) costs no walk to it and no reading of the mask each.
class MemberFolders {
 public:
  // The folder the member at `place` lies in, as open_member_parent opens
  // it, or the one held when it is the same; `last` is the member's own
  // name. The descriptor stays this object's.
  Result<int> parent_of(const MemberPlace& place, std::string& last);
  // The permission bits of a member file (member_permissions, with the mask
  // read once).
  std::uint32_t permissions(std::uint32_t mode);
  // True when a file made in the folder held gets the bits it is made with
  // less the umask, as a folder without a default ACL gives them: it can
  // be made with its bits at once, with no change of mode after.
  bool made_as_asked() const { return made_as_asked_; }
  // True when the folder held lies on a file system that keeps a whole
  // second given as a file's time exactly as given.
  bool keeps_given_times() const { return keeps_given_times_; }
  // Tells the thread's recorder of temporary folders (core/fs/copy_engine.h)
  // about the folder held, once while it is held.
  void note_temp_folder(const MemberPlace& place);

 private:
  std::filesystem::path start_;     // the folder the walk to the held one starts at
  std::vector<std::string> parts_;  // the folders below it
  OwnedFd held_;
  bool made_as_asked_ = false;
  bool keeps_given_times_ = false;
  bool temp_folder_noted_ = false;
  std::optional<std::uint32_t> mask_;
};

// Reads at most out.size() bytes of a member's data; 0 at its end.
using MemberReadStep = std::function<Result<std::size_t>(std::span<std::uint8_t> out)>;

// Creates the member's file where nothing stands yet and fills it from
// `read`, checking the thread's stop flag before every read. The file is
// written into an unnamed file of its folder (where the file system or the
// system cannot, under a temporary name beside its place, its folder told
// to the thread's recorder of temporary folders) and given its own name
// when whole, never over anything that took the name meanwhile. A member larger
// than `budget` fails with "archive.too_large" after one byte past it; the
// budget is lowered by what was written. `time` (seconds, 0 for none) is
// set as its modification time. With a `mode` (the archive's permission
// bits) the file ends with those bits less the umask, the set-id and sticky
// bits dropped; without one it is made as any new file. A failure leaves no
// file behind. Given `folders`, the folder is reached through them. Given
// `made`, it gets the file's size and time as it was closed.
Status write_member_file(std::uint64_t& budget, const MemberPlace& place, const MemberReadStep& read,
                         std::int64_t time, std::optional<std::uint32_t> mode = std::nullopt,
                         MemberFolders* folders = nullptr, MadeFile* made = nullptr);

// The permission bits a member is given for the archive's `mode`: never
// wider than the archive says, less the process's umask, without set-id or
// sticky bits.
std::uint32_t member_permissions(std::uint32_t mode);

// Sets the permission bits of the folder at `place`, reached one name at a
// time without following a link.
Status set_member_folder_mode(const MemberPlace& place, std::uint32_t mode);

// Opens the member file already written at `place` for reading, reaching
// it the same way, never through a link.
Result<OwnedFd> open_member_file(const MemberPlace& place);

// "{name} is too large to look at here: copy it out of the archive to open it".
Error member_too_large(std::string_view name);

// A member's data with the size the archive declares for it: a stream that
// ends before that size fails with "the entry ends early".
class SizedEntryReader {
 public:
  SizedEntryReader(MemberReadStep source, std::uint64_t declared) : source_(std::move(source)), left_(declared) {}
  Result<std::size_t> read(std::span<std::uint8_t> out);
  bool failed() const { return failed_; }
  MemberReadStep step() {
    return [this](std::span<std::uint8_t> out) { return read(out); };
  }

 private:
  MemberReadStep source_;
  std::uint64_t left_;
  bool failed_ = false;
};

// A read of an encrypted member that failed is the password-needed error
// (core/places/password_needed.h); every other error stays as it is.
Error locked_error_for(Error error, bool reader_failed, bool encrypted);

// The data ranges of a zip's entries, (start, start + packed size), and the
// offset where its central directory begins.
struct ZipRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
// Ranges that overlap, or run into the central directory.
bool zip_ranges_overlap(std::vector<ZipRange> ranges, std::uint64_t directory_at);
// "The files of this zip share their packed bytes, …".
Error zip_overlapping_error();
// The same said of a rewrite of the zip, which would write the shared
// bytes once for every entry kept.
Error zip_overlapping_rewrite_error();

}  // namespace quendral
