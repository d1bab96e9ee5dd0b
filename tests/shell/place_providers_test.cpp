#include "app/shell/place_providers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/config/running_settings.h"
#include "core/index/archive_members.h"
#include "core/places/place_refusals.h"
#include "core/places/place_registry.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Providers = std::vector<std::shared_ptr<const PlaceProvider>>;

// The provider among `providers` whose place `path` lies in, asked in
// their order as the registry asks them; none when no provider claims it.
std::shared_ptr<const PlaceProvider> program_provider_of(Providers providers, const fs::path& path) {
  std::stable_sort(providers.begin(), providers.end(),
                   [](const auto& a, const auto& b) { return a->order() < b->order(); });
  for (const auto& provider : providers)
    if (provider->contains(path)) return provider;
  return nullptr;
}

std::vector<std::string> row_names(const Result<std::vector<FolderEntry>>& rows) {
  std::vector<std::string> names;
  if (rows)
    for (const FolderEntry& row : *rows) names.push_back(row.name.str());
  return names;
}

// Each place the program shows has its provider in the set the program
// builds at start, and the registry holds that set: a provider left out of
// the one list makes its place a plain folder, and this test names it.
TEST(ProgramPlaces, EveryKindOfPlaceHasItsProviderInTheProgramsSet) {
  const Providers providers = program_place_providers(std::make_shared<RunningSettings>());
  testing::ScratchDir dir;
  testing::GitRepo repo;
  repo.write("a.txt", "a\n");
  const std::string commit = repo.commit("First").substr(0, 12);
  testing::write_file(dir / "pkgfile", "");

  struct Case {
    const char* what;
    fs::path path;
    PlaceClass in;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"repository histories", repo / "@history" / commit / "a.txt", PlaceClass::History, "history.read_only"},
      {"branch lists", repo / "@branches", PlaceClass::Branches, "history.read_only"},
      {"ZFS snapshots", "/pool/.zfs/snapshot/monday/notes.txt", PlaceClass::Snapshot, "zfs.read_only"},
      {"package file lists", dir / "pkgfile/@package", PlaceClass::Package, "pkg.read_only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto provider = program_provider_of(providers, c.path);
    ASSERT_NE(provider, nullptr) << "no provider of " << c.what << " in program_place_providers()";
    EXPECT_EQ(provider->classify(c.path), c.in);
    EXPECT_EQ(provider->read_only_reason(c.path), c.reason);
    // The registry holds the same kind of provider.
    EXPECT_EQ(classify_place(c.path), c.in);
    EXPECT_EQ(read_only_reason(c.path), c.reason);
  }
  // A history names its commit and repository.
  const auto history = program_provider_of(providers, repo / "@history" / commit / "a.txt");
  ASSERT_NE(history, nullptr);
  const auto location = history->parse_history_location(repo / "@history" / commit / "a.txt");
  ASSERT_TRUE(location);
  EXPECT_EQ(location->repository, repo.root());
  EXPECT_EQ(location->commit, commit);
  EXPECT_EQ(location->inner, "a.txt");
}

// The archive provider writes and reads back tar, zip and 7z archives with
// the program's own readers and writers, and the index's archive lister the
// program installs lists them.
TEST(ProgramPlaces, ArchivesOfEveryWrittenKindAreReadAndListedForTheIndex) {
  const Providers providers = program_place_providers(std::make_shared<RunningSettings>());
  testing::ScratchDir dir;
  testing::write_file(dir / "note.txt", "words");
  for (const char* name : {"set.tar", "set.tar.gz", "set.zip", "set.7z"}) {
    SCOPED_TRACE(name);
    const fs::path archive = dir / name;
    const auto kind = archive_kind_by_name(archive);
    ASSERT_TRUE(kind);
    const auto writer = std::find_if(providers.begin(), providers.end(), [&](const auto& p) { return p->reads(*kind); });
    ASSERT_NE(writer, providers.end()) << "no provider in program_place_providers() writes " << name;
    ASSERT_TRUE((*writer)->write_archive(archive, nullptr, {OpItem{"note.txt", dir / "note.txt"}}, std::nullopt, false));

    const auto provider = program_provider_of(providers, archive / "note.txt");
    ASSERT_NE(provider, nullptr) << "no provider in program_place_providers() opens " << name;
    EXPECT_TRUE(provider->holds_archives());
    EXPECT_EQ(provider->classify(archive), PlaceClass::Archive);
    EXPECT_EQ(row_names(provider->list(archive, true)), (std::vector<std::string>{"..", "note.txt"}));
    // The registry lists the archive through the same kind of provider.
    EXPECT_EQ(row_names(list_place(archive, true)), (std::vector<std::string>{"..", "note.txt"}));

    const IndexArchiveLister lister = index_archive_lister_hook.get();
    ASSERT_TRUE(lister) << "the index's archive lister is not installed";
    const auto members = lister(archive.string(), fs::file_size(archive));
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ(members->front().path, "note.txt");
  }
}

// Disk images open like folders only while the user's switch says so, and
// the provider reads the switch each time it is asked.
TEST(ProgramPlaces, DiskImagesFollowTheSettingTheProviderWasGiven) {
  const auto settings = std::make_shared<RunningSettings>();
  const Providers providers = program_place_providers(settings);
  Config on = default_config();
  on.archive.disk_images = true;
  testing::ScratchDir dir;
  testing::write_file(dir / "disk.iso", "");
  const auto archives = std::find_if(providers.begin(), providers.end(), [](const auto& p) { return p->holds_archives(); });
  ASSERT_NE(archives, providers.end());
  settings->follow(on);
  const auto open = (*archives)->archive_kind_of(dir / "disk.iso");
  const ArchiveOpening opening_open = (*archives)->opening_by_name(dir / "disk.iso");
  settings->follow(default_config());
  const auto closed = (*archives)->archive_kind_of(dir / "disk.iso");
  const ArchiveOpening opening_closed = (*archives)->opening_by_name(dir / "disk.iso");
  EXPECT_EQ(open, ArchiveKind::DiskImage);
  EXPECT_EQ(opening_open, ArchiveOpening::Opens);
  EXPECT_EQ(closed, std::nullopt);
  EXPECT_EQ(opening_closed, ArchiveOpening::WhenSwitchedOn);
  // Read-only either way, by its name.
  EXPECT_EQ((*archives)->read_only_reason(dir / "disk.iso/boot"), "disk_image.read_only");
}

}  // namespace
}  // namespace quendral
