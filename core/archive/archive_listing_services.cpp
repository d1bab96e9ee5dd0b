#include "core/archive/archive_listing_services.h"

#include "core/archive/image_registry.h"
#include "core/archive/listing_memory.h"
#include "core/base/try.h"

namespace quendral {

namespace {

class ListingServices final : public ArchiveServices {
 public:
  Result<std::vector<ArchiveEntry>> archive_entries_cached(const std::filesystem::path& archive) const override {
    SharedListing listing = TRY(quendral::archive_entries_cached(archive));
    return *listing;
  }
  // Errors count as no image: the file is then taken for the tar it is.
  bool is_container_image(const std::filesystem::path& path) const override {
    auto image = opened_container_image(path);
    return image && *image;
  }
  std::optional<bool> known_container_image(const std::filesystem::path& path) const override {
    auto kept = kept_container_image(path);
    if (!kept) return std::nullopt;
    return *kept != nullptr;
  }
  bool continues_into_nested_archive(const std::filesystem::path& archive, const std::string& member) const override {
    auto at = locate_in_archive(archive, member, false);
    return at && at->has_value();
  }
  std::optional<std::string> archive_password_for(const std::filesystem::path& archive,
                                                  const std::optional<std::string>& given) const override {
    return quendral::archive_password_for(archive, given);
  }
  void remember_archive_password(const std::filesystem::path& archive, const std::string& password) override {
    quendral::remember_archive_password(archive, password);
  }
};

}  // namespace

std::shared_ptr<ArchiveServices> archive_listing_services() { return std::make_shared<ListingServices>(); }

}  // namespace quendral
