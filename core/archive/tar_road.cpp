#include "core/archive/tar_road.h"

#include <sys/stat.h>

#include "core/archive/archive_reader.h"
#include "core/archive/listing_cache.h"
#include "core/archive/listing_memory.h"
#include "core/archive/read_ahead_stream.h"
#include "core/archive/seek_file.h"
#include "core/archive/stream_end_checks.h"
#include "core/archive/tar_name_bytes.h"
#include "core/archive/xz_index.h"
#include "core/base/owned_fd.h"
#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool is_plain_file_type(char type) { return type == '0'; }

// Where the named file member's header group starts, from the listing
// cache; none for a folder, an unknown member or the whole archive.
std::optional<std::uint64_t> member_offset(const fs::path& archive, const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto cached = read_listing_cache(archive);
  if (!cached) return std::nullopt;
  // A name held twice stands for its last member.
  for (auto l = cached->rbegin(); l != cached->rend(); ++l)
    if (l->name == name) return l->dir ? std::nullopt : std::optional<std::uint64_t>(l->at);
  return std::nullopt;
}

// How many members of the named file come before its last one. An archive
// that cannot be listed whole (cut short) still gives what it holds before
// the cut: its members are then taken as they come.
std::uint64_t earlier_members_named(const fs::path& archive, const std::string& name) {
  if (name.empty()) return 0;
  auto listing = archive_entries_cached(archive);
  if (!listing) return 0;
  std::uint64_t same = 0;
  for (const ArchiveEntry& e : **listing)
    if (!e.is_folder && e.path == name) ++same;
  return same > 1 ? same - 1 : 0;
}

// A hard link comes out as a file of the data it shares with the member
// it names, which a tar holds once, in the first of them: copied from that
// member's file when this call wrote it already. False when it did not.
Result<bool> copy_hard_linked(ExtractionCall& call, const ListedNames& names, const MemberPlace& place,
                              const TarMember& member) {
  MemberPlace from;
  if (member.link.empty()) return false;
  const std::string stored = tidy_tar_path(member.link);
  std::string storage;
  if (!member_target_path(call.selection, names.of(stored, storage), from)) return false;
  use_stored_name_bytes(stored, from.parts);
  // Opening the source makes the folders on its way: a member this call
  // never wrote (an absolute target, one not selected) must make none.
  struct stat st {};
  if (::lstat(from.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto source = open_member_file(from);
  if (!source) return false;
  const std::string shown = from.path().string();
  auto read = [&](std::span<std::uint8_t> out) -> Result<std::size_t> {
    const ssize_t n = read_retrying(source->get(), out.data(), out.size());
    if (n < 0) return Error::os(errno, shown);
    return static_cast<std::size_t>(n);
  };
  TRY(write_member_file(call.budget, place, read, member.has_mtime ? static_cast<std::int64_t>(member.mtime) : 0,
                        member.mode, &call.folders));
  return true;
}

}  // namespace

Result<std::unique_ptr<ByteStream>> resume_tar_stream(const fs::path& archive, ArchiveKind kind, std::uint64_t at) {
  std::unique_ptr<ByteStream> stream;
  std::uint64_t from = 0;
  switch (kind) {
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
    case ArchiveKind::TarZst: {
      auto points = read_seek_file(archive);
      if (!points) return std::unique_ptr<ByteStream>{};
      auto point = choose_access_point(*points, at);
      if (!point) return std::unique_ptr<ByteStream>{};
      stream = TRY(restart_archive_reader(archive, kind, *point));
      from = point->decompressed;
      break;
    }
    case ArchiveKind::TarXz: {
      auto index = TRY(read_xz_index(archive));
      if (!index || index->blocks.size() < 2) return std::unique_ptr<ByteStream>{};
      std::optional<std::size_t> holding;
      for (std::size_t i = 0; i < index->blocks.size(); ++i) {
        const XzBlock& b = index->blocks[i];
        if (at >= b.decompressed && at - b.decompressed < b.size) {
          holding = i;
          break;
        }
      }
      if (!holding) return std::unique_ptr<ByteStream>{};
      stream = TRY(xz_blocks_from(archive, *index, *holding));
      from = index->blocks[*holding].decompressed;
      break;
    }
    default:
      return std::unique_ptr<ByteStream>{};
  }
  TRY(skip_bytes(*stream, at - from));
  return stream;
}

Status walk_tar_entries(const fs::path& archive, TarReader& reader, ExtractionCall& call, const ListedNames& names) {
  // One member, place and name, filled again member after member.
  MemberPlace place;
  TarMember member;
  std::string stored;
  std::string storage;
  for (;;) {
    if (!TRY(reader.next(member))) return {};
    // The two swap their storage: neither is made anew.
    stored.swap(member.path);
    stored = tidy_tar_path(std::move(stored));
    // Selected by the name it is listed by, written under its own bytes.
    const std::string& name = names.of(stored, storage);
    if (!member_target_path(call.selection, name, place)) {
      TRY(refuse_unsafe_member(call.moving, call.selection, name));
      if (member_selected(call.selection, name) && !name.empty() && name != ".") ++call.left_out.outside;
      continue;
    }
    use_stored_name_bytes(stored, place.parts);
    if (call.earlier_same > 0 && member.type != '5' && name == call.selection.name) {
      --call.earlier_same;
      continue;
    }
    call.found(place);
    if (is_plain_file_type(member.type)) {
      auto read = [&reader](std::span<std::uint8_t> out) { return reader.read_data(out); };
      MadeFile* made = call.made_for(place);
      Status written = write_member_file(call.budget, place, read,
                                         member.has_mtime ? static_cast<std::int64_t>(member.mtime) : 0, member.mode,
                                         &call.folders, made);
      if (!written) {
        if (made) call.picks_made[place.pick].reset();
        // A member of its name came out before it (what stood there before
        // the call is never written over either). A pick that is the file
        // itself stands for the name's last member, which the picks taken
        // one by one give.
        if (!place.parts.empty() && member_place_taken(written.error()) && earlier_members_named(archive, name) > 0) {
          TRY(call.left_out_as_taken(name));
          continue;
        }
        return written;
      }
      if (name == call.selection.name) return {};
    } else if (member.type == '5') {
      TRY(make_member_folder(place));
      call.deferred.folders.push_back(DeferredMembers::Folder{place, member.mode});
    } else if (member.type == '2') {
      call.met_link(name, member.link);
      if (call.moving && !link_stays_inside(place, member.link)) return cannot_come_out(name);
      defer_member_link(call.deferred, call.left_out, place, member.link);
    } else if (member.type == '1') {
      call.met_link(name, member.link);
      if (TRY(copy_hard_linked(call, names, place, member))) {
        if (name == call.selection.name) return {};
      } else if (call.moving) {
        return cannot_come_out(name);
      } else {
        ++call.left_out.special;
      }
    } else if (call.moving) {
      // Links, devices, FIFOs and the rarer kinds never come out.
      return cannot_come_out(name);
    } else {
      ++call.left_out.special;
    }
  }
}

Status extract_tar_road(const fs::path& archive, ArchiveKind kind, ExtractionCall& call) {
  // Only the last member of a name held twice comes out; a move's rewrite
  // would take the others out of the archive with it.
  if (call.moving && earlier_members_named(archive, call.selection.name) > 0)
    return member_held_twice(call.selection.name);
  std::unique_ptr<ByteStream> stream;
  std::uint64_t at = 0;
  if (kind != ArchiveKind::Tar)
    if (auto offset = member_offset(archive, call.selection.name); offset && *offset > 0) {
      stream = TRY(resume_tar_stream(archive, kind, *offset));
      if (stream) at = *offset;
    }
  const bool from_start = !stream;
  if (from_start) {
    call.earlier_same = earlier_members_named(archive, call.selection.name);
    stream = TRY(open_archive_reader(archive, kind, nullptr));
  }
  // The whole archive comes out under the stored names, whatever they are
  // listed by; a selection is made of listed names.
  const bool everything = call.selection.name.empty() && call.selection.picks.empty();
  const ListedNames names = everything ? ListedNames() : listed_names_of(archive);
  if (kind == ArchiveKind::Tar) {
    TarReader reader(*stream, at);
    return walk_tar_entries(archive, reader, call, names);
  }
  // A compressed tar is inflated on a thread of its own while the files
  // are made.
  stream = read_ahead(std::move(stream));
  TarReader reader(*stream, at);
  if (Status walked = walk_tar_entries(archive, reader, call, names); !walked) {
    if (auto reason = decoder_error_behind(*stream, walked.error())) {
      call.stream_damaged = true;
      return *std::move(reason);
    }
    return walked;
  }
  // Decoded from its start, the data is read through to its end, past the
  // tar's end marker or the member wanted, so that its check is met before
  // anything is said to have come out (a gzip trailer's CRC and length
  // cover the whole member). A stream resumed at a restart point stops
  // here: the check of the member it restarted in is out of its reach.
  if (!from_start) return {};
  if (Status checked = meet_end_checks(*stream); !checked) {
    call.stream_damaged = !checked.error().is_stopped();
    return checked;
  }
  return {};
}

}  // namespace quendral
