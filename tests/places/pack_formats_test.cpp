/*
 * Checks how archive names map to formats, to suggested target names and to the folder an archive
 * is extracted into. Each test runs a table of names through one function; only the last part of
 * the extraction test needs real files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/places/pack_formats.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(PackFormats, FormatOfName) {
  struct Case {
    const char* name;
    const char* id;
  };
  // A null id means that no format may be found. Letter case is ignored, and a bare extension such
  // as .7z still counts as a name of that format.
  for (const Case& c : {Case{"photos.ZIP", "zip"}, Case{"x.tgz", "tar_gz"}, Case{"x.tar.gz", "tar_gz"},
                        Case{"x.tbz", "tar_bz2"}, Case{".7z", "7z"}, Case{"app.jar", nullptr},
                        Case{"set.7z.001", nullptr}, Case{"comic.cbz", nullptr}, Case{"photos", nullptr}}) {
    const PackFormat* f = pack_format_of_name(c.name);
    if (c.id) {
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_EQ(f->id, c.id) << c.name;
    } else {
      EXPECT_EQ(f, nullptr) << c.name;
    }
  }
}

TEST(PackFormats, TargetNamesStepThroughTheFormats) {
  struct Case {
    const char* name;
    bool back;
    const char* want;
  };
  // The formats form a ring: going on from tar.zst wraps to zip, and going back from zip wraps to
  // tar.zst. A name without a format enters the ring at zip, or at tar.zst when going back. The
  // cbz name is kept whole and gets a second extension, while app.jar and set.7z.001 lose theirs.
  for (const Case& c : {Case{"photos", false, "photos.zip"}, Case{"photos.zip", false, "photos.7z"},
                        Case{"photos.tar.zst", false, "photos.zip"}, Case{"photos.TGZ", false, "photos.tar.bz2"},
                        Case{"app.jar", false, "app.zip"}, Case{"set.7z.001", false, "set.zip"},
                        Case{"comic.cbz", false, "comic.cbz.zip"}, Case{"photos", true, "photos.tar.zst"},
                        Case{"photos.zip", true, "photos.tar.zst"}, Case{"photos.7z", true, "photos.zip"}})
    EXPECT_EQ(pack_target_name(c.name, c.back), c.want) << c.name;
}

TEST(PackFormats, ExtractFolders) {
  struct Case {
    const char* archive;
    const char* want;
  };
  // Double extensions and volume numbers come off as one piece, but my.backup keeps its inner dot.
  // For .tar nothing would be left, so the name stays whole.
  for (const Case& c : {Case{"photos.tar.gz", "/dst/photos"}, Case{"Photos.TGZ", "/dst/Photos"},
                        Case{"set.7z.001", "/dst/set"}, Case{"my.backup.zip", "/dst/my.backup"},
                        Case{"comic.cbz", "/dst/comic"}, Case{"disk.iso", "/dst/disk"}, Case{"README", "/dst/README"},
                        Case{".tar", "/dst/.tar"}})
    EXPECT_EQ(extract_folder_for(std::filesystem::path("/in") / c.archive, "/dst"), c.want) << c.archive;

  testing::ScratchDir dir;
  std::filesystem::create_directories(dir / "alpine");
  std::ofstream(dir / "alpine/oci-layout") << "{}";
  // With oci-layout beside it, index.json stands for the image in its folder, so the extraction
  // folder is named after alpine and not after index.
  std::ofstream(dir / "alpine/index.json") << "{}";
  EXPECT_EQ(extract_folder_for(dir / "alpine/index.json", "/dst"), "/dst/alpine");
}

}  // namespace
}  // namespace quendral
