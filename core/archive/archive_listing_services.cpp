/*
 * Offers the archive code's free functions through the ArchiveServices interface. The class holds
 * no state of its own, and what is remembered between calls, such as listings and passwords, lies
 * behind the functions it calls. Two instances therefore give the same answers. Most methods pass
 * their arguments straight on; the others turn a result into the simpler form the interface asks
 * for.
 */
#include "core/archive/archive_listing_services.h"

#include "core/archive/archive_write_lock.h"
#include "core/archive/archive_extraction.h"
#include "core/archive/image_registry.h"
#include "core/archive/listing_memory.h"
#include "core/archive/nested_archives.h"
#include "core/base/try.h"

namespace quendral {

namespace {

// Several methods bear the name of the free function they call. The quendral:: in front is needed
// there, because the method's name hides the free function inside the class.
class ListingServices final : public ArchiveServices {
 public:
  Result<std::vector<ArchiveEntry>> archive_entries_cached(const std::filesystem::path& archive) const override {
    // The listing is shared with the cache, so the caller is given a copy of its own that it may
    // change.
    SharedListing listing = TRY(quendral::archive_entries_cached(archive));
    return *listing;
  }
  // Errors count as no image: the file is then taken for the tar it is.
  bool is_container_image(const std::filesystem::path& path) const override {
    // Two tests are needed: opening can fail, and it can succeed with a null pointer, which means
    // that the file is no container image.
    auto image = opened_container_image(path);
    return image && *image;
  }
  std::optional<bool> known_container_image(const std::filesystem::path& path) const override {
    // Looks up a kept answer and opens nothing itself. No kept answer gives nullopt, a kept null
    // gives false and a kept image gives true, so "not known yet" stays apart from "not an image".
    auto kept = kept_container_image(path);
    if (!kept) return std::nullopt;
    return *kept != nullptr;
  }
  bool continues_into_nested_archive(const std::filesystem::path& archive, const std::string& member) const override {
    // An error and a path that does not lead into a nested archive both come out as false.
    auto at = locate_in_archive(archive, member, false);
    return at && at->has_value();
  }
  std::optional<std::string> archive_password_for(const std::filesystem::path& archive,
                                                  const std::optional<std::string>& given) const override {
    return quendral::archive_password_for(archive, given);
  }
  // Every archive write, of every kind, under the one write lock.
  Status create_archive_locked(const std::filesystem::path& archive, const KeepRule& rename,
                               const std::vector<OpItem>& add, const std::optional<std::string>& password,
                               bool hide_names) override {
    return quendral::create_archive_locked(archive, rename, add, password, hide_names);
  }
  void remember_archive_password(const std::filesystem::path& archive, const std::string& password) override {
    quendral::remember_archive_password(archive, password);
  }
  Result<ArchivePath> resolve_nested_archive_path(const ArchivePath& path) const override {
    // Fixed to the whole path, where ArchiveProvider leaves that choice to its caller.
    return quendral::resolve_nested_archive_path(path.archive, path.member, true);
  }
  // One member to `target`, with no cap on its size.
  Status extract_members_to(const std::filesystem::path& archive, const std::vector<std::string>& members,
                            const std::filesystem::path& target, const std::optional<std::string>& password,
                            bool extract_for_move) override {
    // The first member is the one taken, and an empty list is passed on as an empty name.
    const std::string member = members.empty() ? std::string() : members.front();
    return quendral::extract_members_to(archive, member, target, password, kNoByteBudget, extract_for_move);
  }
  Status extract_archive_entries(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                 const std::optional<std::string>& password, bool& needed_password) override {
    ExtractionCall call = extraction_call({}, folder, password, kNoByteBudget, false);
    Status done = quendral::extract_archive_entries(archive, call);
    // The call object carries this back, so it is read after the extraction has run. It is set on
    // failure too, before the status is returned.
    needed_password = call.password_used;
    return done;
  }
};

}  // namespace

std::shared_ptr<ArchiveServices> archive_listing_services() { return std::make_shared<ListingServices>(); }

}  // namespace quendral
