/*
 * Checks how the registry picks the provider that answers for a path, and which writes it refuses.
 * Test providers are added for one scope and compete with the built-in ones, so the answers show
 * that order decides. Table tests then cover places known by a path component, and real files in a
 * scratch folder cover archives, which are told from folders by what is on disk.
 */
#include "core/places/place_registry.h"

#include <gtest/gtest.h>

#include "core/places/place_refusals.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A place known by one path component, refusing writes with its own key.
class NamedPlaces final : public PlaceProvider {
 public:
  NamedPlaces(int order, std::string component, std::string key)
      : order_(order), component_(std::move(component)), key_(std::move(key)) {}
  int order() const override { return order_; }
  bool contains(const fs::path& path) const override {
    // Whole components are compared, so @late matches /x/@late/y but not /x/@later/y.
    for (const auto& part : path)
      if (part == component_) return true;
    return false;
  }
  // The class does not depend on the path; contains() is what tells whether this provider has a
  // say.
  PlaceClass classify(const fs::path&) const override { return PlaceClass::History; }
  bool listed_by_programs(const fs::path& path) const override { return contains(path); }
  std::optional<std::string> read_only_reason(const fs::path& path) const override {
    return contains(path) ? std::optional<std::string>(key_) : std::nullopt;
  }
  Status refuse_write(const fs::path& path) const override {
    return contains(path) ? Status(read_only_refusal(key_)) : Status();
  }
  std::optional<PlaceSummary> examine(const fs::path& path) const override {
    if (!contains(path)) return std::nullopt;
    // Only the kind is filled in. The path that the test later finds in the summary has to come
    // from examine_place.
    PlaceSummary s;
    s.kind = PlaceKind::History;
    return s;
  }

 private:
  int order_;
  std::string component_;
  std::string key_;
};

// Adds a provider for the length of one test.
class Registered {
 public:
  // The pointer is kept because removal has to name the same provider that was added. The registry
  // outlives a single test, so a provider left behind would answer in later ones.
  explicit Registered(std::shared_ptr<const PlaceProvider> p) : provider_(std::move(p)) { add_place_provider(provider_); }
  ~Registered() { remove_place_provider(provider_); }

 private:
  std::shared_ptr<const PlaceProvider> provider_;
};

// Walks from the outermost error down its causes to the first one that carries a message key.
// Without any, the debug text is returned, so a failed comparison prints what the error really
// was.
std::string key_of(const Status& s) {
  if (s.ok()) return "ok";
  for (const Error* e = &s.error(); e != nullptr; e = e->cause())
    if (e->kind() == ErrorKind::Message) return e->msg().key;
  return s.error().debug_text();
}

TEST(PlaceRegistry, ProvidersAreAskedByTheirOrderAndPlainFoldersLast) {
  // The later provider is registered first, so a registry that merely kept the order of
  // registration would fail the checks below.
  Registered late(std::make_shared<NamedPlaces>(35, "@late", "late.read_only"));
  Registered early(std::make_shared<NamedPlaces>(5, "@early", "early.read_only"));

  const auto all = place_providers();
  // Equal orders may stand side by side, hence LE and not LT. The loop starts at 1 because each
  // provider is compared with the one before it.
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1]->order(), all[i]->order());
  EXPECT_EQ(all.back()->classify("/anything"), PlaceClass::Plain);

  // In both places, the earlier provider answers.
  EXPECT_EQ(read_only_reason("/x/@late/@early/y"), "early.read_only");
  // In this path @late comes first, both in the path and in registration, yet order 5 wins over
  // 35.
  EXPECT_EQ(key_of(refuse_read_only_place("/x/@late/@early/y")), "early.read_only");
  EXPECT_EQ(key_of(refuse_read_only_place("/x/@late/y")), "late.read_only");
  EXPECT_EQ(key_of(refuse_read_only_place("/x/plain/y")), "ok");
  EXPECT_TRUE(is_virtual_place("/x/@late"));
  EXPECT_EQ(examine_place("/x/@early").kind, PlaceKind::History);
  EXPECT_EQ(examine_place("/x/@early").path, "/x/@early");
  EXPECT_EQ(examine_place("/x/plain").kind, PlaceKind::Plain);
}

TEST(PlaceRegistry, PlacesKnownByNameAreReadOnlyAndListedByPrograms) {
  struct Case {
    const char* path;
    std::optional<std::string> reason;
    bool is_virtual;
    PlaceClass in;
  };
  // Read-only and virtual are separate facts: the .zfs snapshot path is refused for writing like
  // @snapshots, but does not count as virtual.
  const Case cases[] = {
      {"/r/@history/src", "history.read_only", true, PlaceClass::History},
      {"/r/@history/@upstream", "history.read_only", true, PlaceClass::History},
      {"/r/@worktrees", "history.read_only", true, PlaceClass::History},
      {"/d/@snapshots", "zfs.read_only", true, PlaceClass::Snapshot},
      {"/pool/.zfs/snapshot/monday/src", "zfs.read_only", false, PlaceClass::Snapshot},
      {"/usr/bin/ls/@package", "pkg.read_only", true, PlaceClass::Package},
      {"/home/u/notes", std::nullopt, false, PlaceClass::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(read_only_reason(c.path), c.reason);
    EXPECT_EQ(place_refusal_key(c.path), c.reason);
    // None of these paths lies in an archive, so the archive check stays silent even where
    // place_refusal_key refuses.
    EXPECT_EQ(archive_refusal_key(c.path), std::nullopt);
    EXPECT_EQ(is_virtual_place(c.path), c.is_virtual);
    EXPECT_EQ(classify_place(c.path), c.in);
  }
}

TEST(PlaceRegistry, ArchivesAreKnownByTheirFilesAndTheScreenGuardsThemApart) {
  testing::ScratchDir dir;
  testing::write_file(dir / "src.tar", "");
  testing::write_file(dir / "disk.iso", "");
  fs::create_directory(dir / "folder.zip");  // a folder with an archive's name is a folder

  EXPECT_EQ(classify_place(dir / "src.tar/docs"), PlaceClass::Archive);
  EXPECT_EQ(archive_refusal_key(dir / "src.tar/docs"), std::nullopt);
  // An archive can be written to directly, but not one nested in it: src.tar/docs passes above,
  // while src.tar/inner.zip/x is refused.
  EXPECT_EQ(archive_refusal_key(dir / "src.tar/inner.zip/x"), "archive.nested_read_only");
  EXPECT_EQ(archive_refusal_key(dir / "disk.iso/boot"), "disk_image.read_only");
  // The disk image is refused by archive_refusal_key alone. A caller that asked only
  // place_refusal_key would let this write through.
  EXPECT_EQ(place_refusal_key(dir / "disk.iso/boot"), std::nullopt);
  EXPECT_EQ(classify_place(dir / "folder.zip/x"), PlaceClass::Plain);
  // Since folder.zip is a real folder, inner.zip is not nested in anything, and a mere name does
  // not bring a refusal.
  EXPECT_EQ(archive_refusal_key(dir / "folder.zip/inner.zip"), std::nullopt);
  // An archive inside a snapshot counts as an archive, though writes into
  // it are refused for the snapshot.
  fs::create_directories(dir / ".zfs/snapshot/monday");
  testing::write_file(dir / ".zfs/snapshot/monday/old.tar", "");
  EXPECT_EQ(classify_place(dir / ".zfs/snapshot/monday/old.tar/docs"), PlaceClass::Archive);
  EXPECT_EQ(read_only_reason(dir / ".zfs/snapshot/monday/old.tar/docs"), "zfs.read_only");
  ASSERT_NE(archive_provider_for(ArchiveKind::TarGz), nullptr);
  // One provider serves both kinds. The null check before this matters, as two null pointers would
  // also compare equal.
  EXPECT_EQ(archive_provider_for(ArchiveKind::Zip), archive_provider_for(ArchiveKind::TarGz));
}

}  // namespace
}  // namespace quendral
