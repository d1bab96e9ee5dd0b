/*
 * Lists an archive's members by handing each kind to its own reader and turning the results into
 * one entry type. A compressed tar is answered from its stored listing when there is one;
 * otherwise its stream is decoded, and the listing and the access points gathered on the way are
 * stored once the end is reached. A plain tar is first tried as a container image, whose members
 * come from the merged tree instead of the tar's own records.
 */
#include "core/archive/archive_listing.h"

#include <algorithm>

#include "core/archive/archive_file_kind.h"
#include "core/places/place_refusals.h"
#include "core/archive/archive_reader.h"
#include "core/archive/image_registry.h"
#include "core/archive/image_tree.h"
#include "core/archive/listing_cache.h"
#include "core/archive/mailbox_member_names.h"
#include "core/archive/names_listed_apart.h"
#include "core/archive/seek_file.h"
#include "core/archive/sevenz_listing.h"
#include "core/archive/sevenzip_driver.h"
#include "core/archive/stream_end_checks.h"
#include "core/archive/tar_reader.h"
#include "core/zip/zip_directory.h"
#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The last field, which a zip fills from its encryption flag, is false for a tar.
ArchiveEntry entry_of(const Listed& l) {
  return ArchiveEntry{l.name, l.size, l.dir, static_cast<std::int64_t>(l.modified), false};
}

ArchiveEntry entry_of(Listed&& l) {
  return ArchiveEntry{std::move(l.name), l.size, l.dir, static_cast<std::int64_t>(l.modified), false};
}

Result<std::vector<ArchiveEntry>> list_tar(const fs::path& archive, ArchiveKind kind, std::size_t limit) {
  const bool compressed = kind != ArchiveKind::Tar;
  if (compressed) {
    // A stored listing stands for the whole archive, so the limit is applied here while copying.
    // The records belong to this call and their names can be moved out.
    if (auto cached = read_listing_cache(archive)) {
      std::vector<ArchiveEntry> out;
      out.reserve(std::min(cached->size(), limit));
      for (Listed& l : *cached) {
        if (out.size() >= limit) break;
        out.push_back(entry_of(std::move(l)));
      }
      return out;
    }
  }
  // The reader gets the recorder before decoding starts, and the points are taken from it after
  // the listing is through. For TarXz there is no recorder, and the seek file is then written with
  // an empty list of points.
  auto recorder = compressed ? recorder_for(kind) : nullptr;
  auto stream = TRY(open_archive_reader(archive, kind, recorder));
  bool complete = true;
  auto listed = list_tar_stream(*stream, limit, complete);
  if (!listed) {
    // Broken compressed data can surface as a tar error, so the decoder's own reason, when it has
    // one, is returned in its place.
    if (compressed)
      if (auto reason = decoder_error_behind(*stream, listed.error())) return *std::move(reason);
    return std::move(listed).error();
  }
  std::vector<Listed> records = std::move(*listed);
  // A listing cut short by the limit must not be stored, because later calls would take it for the
  // complete one.
  if (compressed && complete) {
    // Reads on for up to 16 MiB behind the tar's end before the recorder's points are taken. The
    // listing is already complete, so the outcome is dropped.
    if (kind == ArchiveKind::TarBz2) (void)skip_bytes(*stream, 16u << 20);
    write_listing_cache(archive, records);
    write_seek_file(archive, recorder ? *recorder->points : std::vector<AccessPoint>{});
  }
  std::vector<ArchiveEntry> out;
  out.reserve(records.size());
  for (const Listed& l : records) out.push_back(entry_of(l));
  return out;
}

std::string zip_path(std::string name) {
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

Result<std::vector<ArchiveEntry>> list_zip(const fs::path& archive, std::size_t limit) {
  auto members = TRY(read_zip_directory(archive, limit));
  std::vector<ArchiveEntry> out;
  out.reserve(members.size());
  DosTimes times;
  for (const ZipMember& m : members) {
    // The trailing slash is what marks a folder in a zip, so it is tested on the stored name
    // before zip_path drops it: "docs/" becomes the folder "docs".
    const bool dir = !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\');
    // Bit 0 of a zip entry's flags says that the entry is encrypted.
    out.push_back(ArchiveEntry{zip_path(m.name), m.size, dir,
                               static_cast<std::int64_t>(times.unix_time(m.dos_date, m.dos_time)),
                               (m.flags & 1) != 0});
  }
  return out;
}

// The merged tree of the image, in its order, whatever the limit.
Result<std::vector<ArchiveEntry>> list_container_image(const fs::path& archive) {
  SharedImageTree tree = TRY(merged_image_tree(archive));
  std::vector<ArchiveEntry> out;
  out.reserve(tree->size());
  for (const auto& [path, node] : *tree)
    out.push_back(ArchiveEntry{path, node.size, node.folder, static_cast<std::int64_t>(node.modified), false});
  return out;
}

Result<std::vector<ArchiveEntry>> list_mailbox(const fs::path& archive, std::size_t limit) {
  auto messages = TRY(split_mbox_messages(archive.string()));
  // The width comes from the count of all messages and not from the limit, so a message has the
  // same name in a cut listing as in a full one.
  const std::size_t width = mailbox_number_width(messages->size());
  std::vector<ArchiveEntry> out;
  for (std::size_t i = 0; i < messages->size() && out.size() < limit; ++i) {
    const MboxMessage& m = (*messages)[i];
    // A message date of zero or below is given as 0.
    out.push_back(ArchiveEntry{mailbox_member_name(i, width, m), m.size, false, m.date > 0 ? m.date : 0, false});
  }
  return out;
}

}  // namespace

// Walks the pieces between slashes. A leading, doubled or trailing slash makes an empty piece, so
// "/a", "a//b", "a/" and the empty path all fail, while "a/b" passes. The count goes up for pieces
// that passed the other tests, and the 65th one fails.
bool is_plain_member_path(std::string_view path) {
  std::size_t pieces = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    const std::string_view piece = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (piece.empty() || piece == "." || piece == ".." || ++pieces > 64) return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

// Sets `complete` to whether the reader came to the end of the tar. The limit is tested before the
// next header is read, so a tar of 2 members listed with a limit of 2 counts as incomplete. On an
// error `complete` says nothing, and the result must be checked first.
Result<std::vector<Listed>> list_tar_stream(ByteStream& stream, std::size_t limit, bool& complete) {
  TarReader reader(stream);
  std::vector<Listed> records;
  complete = true;
  for (;;) {
    if (records.size() >= limit) {
      complete = false;
      break;
    }
    auto member = TRY(reader.next());
    if (!member) break;
    // Type '5' is tar's mark for a directory. The header's offset is kept with the record.
    records.push_back(
        Listed{tidy_tar_path(std::move(member->path)), member->size, member->type == '5', member->mtime, member->header_at});
  }
  // Works on the whole list at once, so it runs after the loop and before the caller stores the
  // records.
  list_names_apart(records, &Listed::name);
  return records;
}

// The password goes to the 7z listing alone. Container and disk images are not given the limit, so
// a caller must be ready for more entries than it asked for.
Result<std::vector<ArchiveEntry>> list_archive_members(const fs::path& archive,
                                                       const std::optional<std::string>& password, std::size_t limit) {
  auto kind = archive_file_kind(archive);
  if (!kind) return not_an_archive(archive);
  switch (*kind) {
    case ArchiveKind::Tar:
      // A plain tar that opens as a container image lists the image's files.
      if (auto image = opened_container_image(archive); image && *image) return list_container_image(archive);
      return list_tar(archive, *kind, limit);
    case ArchiveKind::OciLayout:
      return list_container_image(archive);
    case ArchiveKind::TarGz:
    case ArchiveKind::TarBz2:
    case ArchiveKind::TarXz:
    case ArchiveKind::TarZst:
      return list_tar(archive, *kind, limit);
    case ArchiveKind::Zip:
      return list_zip(archive, limit);
    case ArchiveKind::SevenZ:
      return list_7z_members(archive, password, limit);
    case ArchiveKind::Mailbox:
      return list_mailbox(archive, limit);
    case ArchiveKind::DiskImage:
      return sevenzip_list(archive);
    default:
      return place_not_ready(archive);
  }
}

// Filters after listing, so the limit counts members that are then dropped: a zip listed with a
// limit of 10, with 3 paths like "../x" among those ten, gives 7. The order of the rest is kept.
Result<std::vector<ArchiveEntry>> list_plain_archive_members(const fs::path& archive,
                                                             const std::optional<std::string>& password,
                                                             std::size_t limit) {
  auto all = TRY(list_archive_members(archive, password, limit));
  std::erase_if(all, [](const ArchiveEntry& e) { return !is_plain_member_path(e.path); });
  return all;
}

}  // namespace quendral
