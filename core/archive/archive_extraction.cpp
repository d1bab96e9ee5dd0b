/*
 * Unpacks archive members by sending each call down a road chosen by the archive's kind, then
 * turns what the road reports into the caller's answer. An ExtractionCall carries the shared
 * state: selection, password and budget go in, while member_found, password_used and the results
 * of the picks come back, so a road's success has to be read together with them. The roads for
 * mailboxes and disk images are here. extract_members_to serves one destination;
 * extract_member_copies tries a single pass for several and otherwise calls extract_members_to for
 * each.
 */
#include "core/archive/archive_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/archive/archive_file_kind.h"
#include "core/archive/archive_reader.h"
#include "core/archive/disk_image_names.h"
#include "core/archive/image_registry.h"
#include "core/archive/image_road.h"
#include "core/archive/listing_memory.h"
#include "core/archive/mailbox_member_names.h"
#include "core/archive/sevenz_road.h"
#include "core/archive/sevenzip_driver.h"
#include "core/archive/sevenzip_printed_names.h"
#include "core/archive/tar_road.h"
#include "core/archive/zip_road.h"
#include "core/base/owned_fd.h"
#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/places/password_needed.h"
#include "core/places/place_refusals.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Splits the mailbox into byte ranges and copies each selected range out as a file. One unwritable
// message does not end a run over the whole mailbox: it is counted, and the count becomes the
// error at the end.
Status extract_mailbox_road(const fs::path& archive, ExtractionCall& call) {
  MboxMessages messages = TRY(split_mbox_messages(archive.string()));
  // The width of the number in a name depends on how many messages there are, so the whole mailbox
  // is split even when one message is wanted.
  const std::size_t width = mailbox_number_width(messages->size());
  auto file = open_regular(archive.string());
  if (!file) return std::move(file).error();
  const OwnedFd fd = std::move(*file).into_fd();
  std::uint64_t skipped = 0;
  for (std::size_t i = 0; i < messages->size(); ++i) {
    const MboxMessage& m = (*messages)[i];
    const std::string name = mailbox_member_name(i, width, m);
    auto place = member_target_path(call.selection, name);
    if (!place) continue;
    call.member_found = true;
    // The reader's own position: pread takes the offset from here, and `left` keeps a read from
    // running into the next message.
    std::uint64_t at = m.offset, left = m.size;
    auto read = [&](std::span<std::uint8_t> out) -> Result<std::size_t> {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left));
      if (want == 0) return std::size_t{0};
      const ssize_t n = ::pread(fd.get(), out.data(), want, static_cast<off_t>(at));
      if (n < 0) return Error::os(errno, archive.string());
      at += static_cast<std::uint64_t>(n);
      left -= static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    };
    // A date of zero or below is passed on as 0.
    Status written = write_member_file(call.budget, *place, read, m.date > 0 ? m.date : 0);
    if (written) continue;
    // A message asked for by name has no others to go on to, and a stop must not be counted as a
    // skipped message, so both return the failure itself.
    if (!call.selection.name.empty() || stop_requested()) return written;
    ++skipped;
  }
  // If 3 of 100 messages fail, the other 97 stay written and the result is still an error, naming
  // 3.
  if (skipped > 0) return Error::io(IoKind::Other, Message::plural("archive.messages_skipped", skipped));
  return {};
}

// Takes one of three ways: a named file is streamed through write_member_file, a named folder is
// unpacked by 7-Zip below the destination, and an empty name unpacks the whole image.
Status extract_disk_image_road(const fs::path& archive, ExtractionCall& call) {
  SharedListing listing = TRY(archive_entries_cached(archive));
  // Members are selected by their listed names and asked of 7-Zip by the
  // bytes it names them with, line breaks where it printed them as "_"
  // (sevenzip_printed_names.h).
  SharedListing stored = TRY(disk_image_stored_listing(archive, listing));
  const std::string& name = call.selection.name;
  if (!name.empty()) {
    const ListedNames listed_names(*listing);
    std::string storage;
    for (const ArchiveEntry& e : *stored) {
      // Stored paths are compared in their listed form, because the selection holds the name as
      // the listing shows it. Folders are passed over here and looked for after the loop.
      if (e.is_folder || listed_names.of(e.path, storage) != name) continue;
      call.member_found = true;
      auto place = member_target_path(call.selection, name);
      if (!place) return Error::io(IoKind::Other, Message("disk_image.read_only"));
      const std::int64_t time = e.mtime;
      const std::string asked = TRY(sevenzip_names_behind(archive, {e.path})).front();
      return sevenzip_stream_member(archive, asked, e.size, [&](const MemberReadStep& read) {
        return write_member_file(call.budget, *place, read, time);
      });
    }
    // A folder is found by its own member as well as by what lies below
    // it: an empty one has nothing below it.
    const bool any = std::any_of(listing->begin(), listing->end(), [&](const ArchiveEntry& e) {
      return (e.is_folder && e.path == name) || e.path.starts_with(call.selection.prefix);
    });
    // Success with member_found still unset: extract_members_to turns that into its "not in the
    // archive" error.
    if (!any) return {};
    call.member_found = true;
    // The stored listing may have no name of its own for the folder; the listed name is then used
    // as it is.
    const std::string folder = stored_disk_image_name(*stored, listed_names, name).value_or(name);
    const std::string asked = TRY(sevenzip_names_behind(archive, {folder})).front();
    return sevenzip_extract_to(archive, asked, *stored, call.selection.destination);
  }
  call.member_found = true;
  // rmdir succeeds only on an empty folder, so a destination that already holds something fails
  // here before 7-Zip runs.
  if (::rmdir(call.selection.destination.c_str()) != 0) return Error::os(errno, call.selection.destination.string());
  return sevenzip_extract_to(archive, name, *stored, call.selection.destination);
}

}  // namespace

ExtractionCall extraction_call(std::string member, fs::path destination, std::optional<std::string> password,
                               std::uint64_t budget, bool moving) {
  ExtractionCall call;
  call.selection = member_selection(std::move(member), std::move(destination));
  call.password = std::move(password);
  call.budget = budget;
  call.moving = moving;
  return call;
}

namespace {

// Chooses the road. The kind comes from archive_file_kind, and a file without one is refused as
// not an archive.
Status extract_by_kind(const fs::path& archive, ExtractionCall& call) {
  auto kind = archive_file_kind(archive);
  if (!kind) return not_an_archive(archive);
  switch (*kind) {
    case ArchiveKind::Tar:
      // A tar that is a container image gives the image's own files.
      if (auto image = opened_container_image(archive); image && *image) return extract_image_road(archive, call);
      // Also reached when the look for a container image failed: the file is then unpacked as an
      // ordinary tar.
      return extract_tar_road(archive, *kind, call);
    case ArchiveKind::OciLayout:
      return extract_image_road(archive, call);
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
    case ArchiveKind::TarXz:
    case ArchiveKind::TarZst:
      return extract_tar_road(archive, *kind, call);
    case ArchiveKind::Zip:
      return extract_zip_road(archive, call);
    case ArchiveKind::SevenZ:
      return extract_sevenz_road(archive, call);
    case ArchiveKind::Mailbox:
      return extract_mailbox_road(archive, call);
    case ArchiveKind::DiskImage:
      return extract_disk_image_road(archive, call);
    default:
      return place_not_ready(archive);
  }
}

}  // namespace

// Members the road put off are written last, and only when the road succeeded: TRY returns its
// error before they are reached.
Status extract_archive_entries(const fs::path& archive, ExtractionCall& call) {
  TRY(extract_by_kind(archive, call));
  return write_deferred_members(call.deferred);
}

namespace {

Error member_missing(const fs::path& archive, const std::string& member) {
  return Error::io(IoKind::NotFound, Message("archive.member_missing", {{"name", member}, {"archive", archive.string()}}));
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as
// standing.
bool stands_itself(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A symbolic link to a folder is unlinked and the folder behind it is left alone, since lstat does
// not report it as a directory. Errors are dropped, so the caller's own error remains the one
// reported.
void clear_away(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  std::error_code ec;
  if (S_ISDIR(st.st_mode))
    fs::remove_all(path, ec);
  else
    ::unlink(path.c_str());
}

// The kinds whose members all come out of one pass over the archive.
bool unpacks_in_one_pass(const fs::path& archive) {
  auto kind = archive_file_kind(archive);
  if (!kind) return false;
  switch (*kind) {
    case ArchiveKind::Tar: {
      auto image = opened_container_image(archive);
      // A failed look for an image answers no, and the copies then go one by one.
      return image && !*image;
    }
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
    case ArchiveKind::TarXz:
    case ArchiveKind::TarZst:
    case ArchiveKind::Zip:
    case ArchiveKind::SevenZ:
      return true;
    default:
      return false;
  }
}

}  // namespace

Error member_is_link(std::string_view name, std::string_view target) {
  return Error::io(IoKind::InvalidInput,
                   Message("archive.member_is_link", {{"name", std::string(name)}, {"target", std::string(target)}}));
}

// Runs one call and interprets it: a road can succeed without having found the member or made
// anything, so both are checked before success is returned.
Status extract_members_to(const fs::path& archive, const std::string& member, const fs::path& destination,
                          const std::optional<std::string>& password, std::uint64_t budget, bool moving) {
  ExtractionCall call = extraction_call(member, destination, password, budget, moving);
  // Only what this call made is ever cleared away.
  const bool stood = stands_itself(destination);
  Status done = extract_archive_entries(archive, call);
  if (done) {
    if (!member.empty() && !call.member_found) return member_missing(archive, member);
    // A link that did not come out leaves nothing at the destination.
    if (!member.empty() && call.selected_link && !stood && !stands_itself(destination))
      return member_is_link(member, *call.selected_link);
    // Remembered only when the road reports using it, so a password given for an archive that
    // needs none is not kept.
    if (password && call.password_used) remember_archive_password(archive, *password);
    tell_left_out(call.left_out);
    return {};
  }
  // Unpacking a whole archive leaves what it wrote, and a destination that stood before the call
  // is not this call's to remove.
  if (member.empty() || stood) return done;
  // A stopped copy keeps what it wrote, while a stopped move is cleared away like other failures.
  if (moving || !stop_requested()) clear_away(destination);
  return done;
}

// Each answer stays at the index of its copy, and an empty one means the member was not reached.
// The single pass is tried first; when it fails for a reason that may concern only some members,
// they are tried again separately.
std::vector<std::optional<Status>> extract_member_copies(const fs::path& archive, std::vector<MemberCopy>& copies,
                                                         const std::optional<std::string>& password) {
  std::vector<std::optional<Status>> out(copies.size());
  auto one_by_one = [&] {
    // The stop is checked before each member, so the remaining answers stay empty.
    for (std::size_t i = 0; i < copies.size() && !stop_requested(); ++i)
      out[i] = extract_members_to(archive, copies[i].member, copies[i].target, password, kNoByteBudget, false);
  };
  if (copies.size() < 2 || !unpacks_in_one_pass(archive)) {
    one_by_one();
    return out;
  }
  // The names and targets are lent to the pass and given back after it:
  // thousands of members are not copied twice.
  std::vector<MemberPick> picks;
  picks.reserve(copies.size());
  for (MemberCopy& c : copies) picks.push_back(MemberPick{std::move(c.member), std::move(c.target)});
  ExtractionCall call;
  call.selection = member_picks(std::move(picks));
  call.password = password;
  Status done = extract_archive_entries(archive, call);
  // Has to come before the results are looked at: the error messages, the clearing and the second
  // try all read the names and targets from `copies`. Picks keep the order of the copies, so the
  // index matches them.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    copies[i].member = std::move(call.selection.picks[i].name);
    copies[i].target = std::move(call.selection.picks[i].destination);
  }
  // The list may be shorter than the copies; the places added here count as not found.
  call.picks_found.resize(copies.size());
  if (done) {
    if (password && call.password_used) remember_archive_password(archive, *password);
    tell_left_out(call.left_out);
    call.picks_made.resize(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      out[i] = call.picks_found[i] ? Status{} : Status(member_missing(archive, copies[i].member));
      copies[i].made = call.picks_made[i];
    }
    return out;
  }
  // A target that exists is answered with success, the others stay without an answer.
  if (done.error().is_stopped() || stop_requested()) {
    // What was written stays for the undo to take back.
    for (std::size_t i = 0; i < copies.size(); ++i)
      if (stands_itself(copies[i].target)) out[i] = Status{};
    return out;
  }
  // The second try needs this, since each target must not exist yet when its member is unpacked.
  for (const MemberCopy& c : copies) clear_away(c.target);
  // Each member of a zip whose entries share packed bytes would pass by
  // itself: together they are what the refusal is for.
  if (call.stream_damaged || call.shares_packed_bytes || needs_password(done.error())) {
    // Trying again would not help here, so all members get the error of the pass.
    for (auto& answer : out) answer = done;
    return out;
  }
  // Now a member that fails spoils only its own answer, and the others can still come out.
  one_by_one();
  return out;
}

}  // namespace quendral
