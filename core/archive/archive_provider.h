#pragma once
// The archive place provider: every path that runs through an archive file
// this folder reads: the tar family, zip, 7z, mailboxes, container images,
// and disk images while the user's switch opens them. Folders inside them
// are listed from the archive's listing (the shared in-memory cache);
// archives are written under the one write lock, unpacked, entered when
// nested, and their passwords remembered.

#include <functional>
#include <memory>

#include "core/places/archive_places.h"

namespace quendral {

// What the provider reads of the user's settings, each time it is asked.
struct ArchiveSettings {
  // Disk images, CHM help files and CBR comics open like folders.
  std::function<bool()> disk_images_open;
};

class ArchiveProvider : public ArchivePlaces {
 public:
  explicit ArchiveProvider(ArchiveSettings settings) : settings_(std::move(settings)) {}

  // A folder inside an archive of any kind this folder lists.
  Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder, bool show_hidden) const override;
  // A container image's facts.
  std::optional<std::vector<FactRow>> facts(const std::filesystem::path& path) const override;

  std::optional<ArchiveKind> archive_kind_of(const std::filesystem::path& path) const override;
  ArchiveOpening opening_by_name(const std::filesystem::path& path) const override;
  bool reads(ArchiveKind) const override { return true; }
  // Errors count as no image: the file is then taken for the tar it is.
  bool is_container_image(const std::filesystem::path& path) const override;
  std::optional<bool> known_container_image(const std::filesystem::path& path) const override;
  bool continues_into_nested_archive(const std::filesystem::path& archive, const std::string& member) const override;
  bool opens_nested_archive(const std::filesystem::path& archive, const std::string& member) const override;
  Result<ArchivePath> resolve_nested_archive_path(const ArchivePath& path, bool whole_path) const override;
  Result<std::vector<ArchiveEntry>> archive_entries(const std::filesystem::path& archive) const override;
  // Every archive write, of every kind, under the one write lock.
  Status write_archive(const std::filesystem::path& archive, const KeepRule& keep, const std::vector<OpItem>& add,
                       const std::optional<std::string>& password, bool hide_names) const override;
  // A tar's listing is read first, so that a damaged archive fails before
  // anything is written.
  Status extract(const std::filesystem::path& archive, ArchiveKind kind, const std::filesystem::path& folder,
                 const std::optional<std::string>& password, bool& needed_password,
                 MembersLeftOut& left_out) const override;
  // With no cap on its size.
  Status extract_member(const std::filesystem::path& archive, const std::string& member,
                        const std::filesystem::path& target, const std::optional<std::string>& password,
                        bool for_move) const override;
  // Those of a zip and of a tar (core/archive/zip_name_bytes.h,
  // core/archive/tar_name_bytes.h); a 7z keeps its names in Unicode.
  Result<std::vector<ArchiveEntry>> members_by_stored_bytes(const std::filesystem::path& archive) const override;
  // A zip's members by the bytes of their stored names
  // (core/archive/zip_name_bytes.h).
  Result<std::vector<std::string>> member_file_names(const std::filesystem::path& archive,
                                                     const std::vector<std::string>& members) const override;
  // In one pass over the archive where its kind allows it.
  std::vector<std::optional<Status>> extract_members(const std::filesystem::path& archive,
                                                     std::vector<MemberCopy>& copies,
                                                     const std::optional<std::string>& password) const override;
  // A zip whose entries share packed bytes would unpack to far more than
  // it holds: one file of it comes out at a time.
  Status refuse_several_out(const std::filesystem::path& archive) const override;
  // Nor is such a zip rewritten: each kept entry would write the shared
  // bytes again.
  Status refuse_rewrite(const std::filesystem::path& archive) const override;
  std::optional<std::string> archive_password_for(const std::filesystem::path& archive,
                                                  const std::optional<std::string>& given) const override;
  void remember_archive_password(const std::filesystem::path& archive, const std::string& password) const override;

 protected:
  std::optional<std::string> container_image_name(const std::filesystem::path& archive) const override;

 private:
  bool disk_images_open() const { return settings_.disk_images_open && settings_.disk_images_open(); }

  ArchiveSettings settings_;
};

std::shared_ptr<const PlaceProvider> archive_provider(ArchiveSettings settings);

}  // namespace quendral
