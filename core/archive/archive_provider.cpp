/*
 * Answers questions about archive places by sending each to the code for the archive's kind. The
 * settings switch has a say when a path is asked about, in archive_kind_of and opening_by_name.
 * Methods that work on an archive already chosen find its kind with archive_file_kind, which does
 * not look at the switch. The object holds nothing but its settings; listings, passwords and
 * opened images are kept behind the free functions it calls, which is why all its methods can be
 * const.
 */
#include "core/archive/archive_provider.h"

#include "core/archive/archive_extraction.h"
#include "core/archive/archive_file_kind.h"
#include "core/archive/archive_folder_listing.h"
#include "core/archive/archive_write_lock.h"
#include "core/archive/disk_image_names.h"
#include "core/archive/image_facts.h"
#include "core/archive/image_registry.h"
#include "core/archive/image_road.h"
#include "core/archive/listing_memory.h"
#include "core/archive/member_writes.h"
#include "core/archive/nested_archives.h"
#include "core/archive/sevenz_member_names.h"
#include "core/archive/tar_name_bytes.h"
#include "core/archive/zip_name_bytes.h"
#include "core/archive/zip_road.h"
#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

// A path with no archive in it is read as an ordinary folder. Otherwise the provider passes itself
// on, so that the listing and the nested archives are asked for through its own methods.
Result<std::vector<FolderEntry>> ArchiveProvider::list(const fs::path& folder, bool show_hidden) const {
  auto split = split_archive_path(folder);
  if (!split) return read_folder(folder, show_hidden);
  return list_archive_folder(*this, *split, show_hidden);
}

std::optional<std::vector<FactRow>> ArchiveProvider::facts(const fs::path& path) const {
  return container_image_facts(path);
}

std::optional<ArchiveKind> ArchiveProvider::archive_kind_of(const fs::path& path) const {
  // Disk images only while the switch opens them.
  if (disk_images_open()) return archive_file_kind(path);
  // These are the steps of archive_file_kind without the one for disk images. The two must be kept
  // in step: a test added there has no effect here while the switch is off.
  if (auto by_name = archive_kind_by_name(path)) return by_name;
  if (is_oci_layout(path)) return ArchiveKind::OciLayout;
  return std::nullopt;
}

// The plain name test comes first, so the switch matters to disk images alone. WhenSwitchedOn lets
// the caller tell a file that the switch would open from one that is no archive. An OCI layout is
// not looked for here, unlike in archive_kind_of.
ArchiveOpening ArchiveProvider::opening_by_name(const fs::path& path) const {
  if (archive_kind_by_name(path)) return ArchiveOpening::Opens;
  if (is_disk_image_name(path)) return disk_images_open() ? ArchiveOpening::Opens : ArchiveOpening::WhenSwitchedOn;
  return ArchiveOpening::No;
}

bool ArchiveProvider::is_container_image(const fs::path& path) const {
  auto image = opened_container_image(path);
  return image && *image;
}

// Answers from what is already kept, so it can be asked where opening the archive would cost too
// much; nullopt means that nobody has found out yet.
std::optional<bool> ArchiveProvider::known_container_image(const fs::path& path) const {
  auto kept = kept_container_image(path);
  if (!kept) return std::nullopt;
  return *kept != nullptr;
}

bool ArchiveProvider::continues_into_nested_archive(const fs::path& archive, const std::string& member) const {
  auto at = locate_in_archive(archive, member, false);
  return at && at->has_value();
}

// Differs from continues_into_nested_archive in the flag given to locate_in_archive, so the two
// can disagree about the same member. Errors count as no here too.
bool ArchiveProvider::opens_nested_archive(const fs::path& archive, const std::string& member) const {
  auto at = locate_in_archive(archive, member, true);
  return at && at->has_value();
}

Result<ArchivePath> ArchiveProvider::resolve_nested_archive_path(const ArchivePath& path, bool whole_path) const {
  // The method's own name hides the free function, so without quendral:: this would not reach it.
  return quendral::resolve_nested_archive_path(path.archive, path.member, whole_path);
}

Result<std::vector<ArchiveEntry>> ArchiveProvider::archive_entries(const fs::path& archive) const {
  // The cache shares this listing with other callers, so a copy is returned.
  SharedListing listing = TRY(archive_entries_cached(archive));
  return *listing;
}

Status ArchiveProvider::write_archive(const fs::path& archive, const KeepRule& keep, const std::vector<OpItem>& add,
                                      const std::optional<std::string>& password, bool hide_names) const {
  return create_archive_locked(archive, keep, add, password, hide_names);
}

Status ArchiveProvider::extract(const fs::path& archive, ArchiveKind kind, const fs::path& folder,
                                const std::optional<std::string>& password, bool& needed_password,
                                MembersLeftOut& left_out) const {
  if (is_tar_family(kind)) {
    // The entries themselves are dropped; what counts is that TRY leaves here when the listing
    // fails.
    TRY(archive_entries(archive));
    // A tar is unpacked without a password, so none is passed on and needed_password stays as the
    // caller set it.
    ExtractionCall call = extraction_call({}, folder, std::nullopt, kNoByteBudget, false);
    Status done = extract_archive_entries(archive, call);
    // Added to the caller's count and not assigned, so one count can run over several archives. It
    // is added before the status is returned, and so also after a failed extraction.
    left_out += call.left_out;
    return done;
  }
  ExtractionCall call = extraction_call({}, folder, password, kNoByteBudget, false);
  Status done = extract_archive_entries(archive, call);
  // The call object is filled in while extracting, so both values are read afterwards, whether or
  // not it succeeded.
  needed_password = call.password_used;
  left_out += call.left_out;
  return done;
}

Status ArchiveProvider::extract_member(const fs::path& archive, const std::string& member, const fs::path& target,
                                       const std::optional<std::string>& password, bool for_move) const {
  return extract_members_to(archive, member, target, password, kNoByteBudget, for_move);
}

// Picks the source of the names by kind, without regard to the switch, so a disk image's members
// get their names even while the switch is off. Kinds with no source of their own, such as
// mailboxes, fall through to the base class.
Result<std::vector<std::string>> ArchiveProvider::member_file_names(const fs::path& archive,
                                                                   const std::vector<std::string>& members) const {
  const auto kind = archive_file_kind(archive);
  if (kind == ArchiveKind::Zip) return zip_member_file_names(archive, members);
  if (kind == ArchiveKind::DiskImage) return disk_image_member_file_names(archive, members);
  if (kind == ArchiveKind::SevenZ) return sevenz_member_file_names(archive, members);
  if (kind == ArchiveKind::OciLayout) return image_member_file_names(archive, members);
  // A tar that opens as a container image lists the image's own names.
  if (kind && is_tar_family(*kind)) {
    // A compressed tar is not tried as a container image, which agrees with how
    // list_archive_members lists it.
    if (*kind != ArchiveKind::Tar) return tar_member_file_names(archive, *kind, members);
    // Opening has three outcomes: a null image means an ordinary tar, an image gives the image's
    // own names, and an error leaves the answer to the base class.
    auto opened = opened_container_image(archive);
    if (opened && !*opened) return tar_member_file_names(archive, *kind, members);
    if (opened) return image_member_file_names(archive, members);
  }
  return ArchivePlaces::member_file_names(archive, members);
}

Result<std::vector<ArchiveEntry>> ArchiveProvider::members_by_stored_bytes(const fs::path& archive) const {
  const auto kind = archive_file_kind(archive);
  if (kind == ArchiveKind::Zip) return zip_members_not_utf8(archive);
  if (kind == ArchiveKind::SevenZ) return sevenz_members_not_utf8(archive);
  if (kind && is_tar_family(*kind)) {
    // An error while opening counts as an image here, so such a tar gives an empty list, whereas
    // is_container_image takes an error for no image. The test on the kind comes first and keeps
    // compressed tars from being opened as images.
    const bool image = *kind == ArchiveKind::Tar && [&] {
      auto opened = opened_container_image(archive);
      return !opened || *opened;
    }();
    if (!image) return tar_members_not_utf8(archive, *kind);
  }
  return std::vector<ArchiveEntry>{};
}

std::vector<std::optional<Status>> ArchiveProvider::extract_members(const fs::path& archive,
                                                                    std::vector<MemberCopy>& copies,
                                                                    const std::optional<std::string>& password) const {
  return extract_member_copies(archive, copies, password);
}

// An empty Status means that several members may come out together, which holds for any kind but
// zip. When the zip cannot be examined, TRY returns that error, and the caller sees a refusal as
// well.
Status ArchiveProvider::refuse_several_out(const fs::path& archive) const {
  if (archive_file_kind(archive) != ArchiveKind::Zip) return {};
  if (TRY(zip_shares_packed_bytes(archive))) return zip_overlapping_error();
  return {};
}

// The same test as in refuse_several_out, with an error worded for rewriting.
Status ArchiveProvider::refuse_rewrite(const fs::path& archive) const {
  if (archive_file_kind(archive) != ArchiveKind::Zip) return {};
  if (TRY(zip_shares_packed_bytes(archive))) return zip_overlapping_rewrite_error();
  return {};
}

std::optional<std::string> ArchiveProvider::archive_password_for(const fs::path& archive,
                                                                 const std::optional<std::string>& given) const {
  return quendral::archive_password_for(archive, given);
}

void ArchiveProvider::remember_archive_password(const fs::path& archive, const std::string& password) const {
  quendral::remember_archive_password(archive, password);
}

// Takes the first of the image's names. A failed opening, an archive that is no image and an image
// without names all give nullopt.
std::optional<std::string> ArchiveProvider::container_image_name(const fs::path& archive) const {
  if (auto image = opened_container_image(archive); image && *image && !(*image)->names.empty())
    return (*image)->names.front();
  return std::nullopt;
}

// The switch is a function called anew at each question, so turning it on or off needs no new
// provider.
std::shared_ptr<const PlaceProvider> archive_provider(ArchiveSettings settings) {
  return std::make_shared<ArchiveProvider>(std::move(settings));
}

}  // namespace quendral
