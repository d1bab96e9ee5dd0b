/*
 * Checks the listing of pictures in an archive and the recognition of container images, on real
 * files in a scratch folder. The archives are made by the system's zip and tar, so both must be
 * installed; a failed command ends the test before anything is read.
 */
#include "core/pictures/archive_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Hides the command's output; 0 means success.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(ArchivePictures, PictureMembersInTheLanguagesOrder) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "src/pages.png");  // a folder, named like a picture
  for (const char* name : {"c.png", "B.PNG", "a.jpeg", "x.txt", ".png", "pages.png/é.gif"})
    testing::write_file(dir / "src" / name, "x");
  // Stored in the order given, which is not the order shown.
  ASSERT_EQ(shell("cd '" + (dir / "src").string() + "' && zip -q ../book.cbz c.png B.PNG x.txt .png pages.png/é.gif a.jpeg pages.png"), 0);
  Result<std::vector<std::string>> names = archive_picture_names(dir / "book.cbz");
  ASSERT_TRUE(names);
  // Case is ignored: by bytes, "B" would come before "a". The folder, the text file and the bare
  // ".png" are left out.
  EXPECT_EQ(*names, (std::vector<std::string>{"a.jpeg", "B.PNG", "c.png", "pages.png/é.gif"}));

  testing::write_file(dir / "broken.cbz", "no zip");
  EXPECT_FALSE(archive_picture_names(dir / "broken.cbz"));
  EXPECT_FALSE(archive_picture_names(dir / "src/x.txt"));
}

TEST(ArchivePictures, ContainerImagesAreLayoutsOrTarsThatOpenAsImages) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "image");
  testing::write_file(dir / "src/main.c", "int main(void) { return 0; }\n");
  ASSERT_EQ(shell("tar -cf '" + (dir / "src.tar").string() + "' -C '" + dir.path().string() + "' src"), 0);
  ASSERT_EQ(shell("tar -czf '" + (dir / "src.tar.gz").string() + "' -C '" + dir.path().string() + "' src"), 0);
  // An ordinary tar of sources, packed or not, is no image.
  EXPECT_FALSE(is_container_image_file(dir / "src.tar"));
  EXPECT_FALSE(is_container_image_file(dir / "src.tar.gz"));
  EXPECT_FALSE(is_container_image_file(dir / "src/main.c"));
  testing::write_file(dir / "image/oci-layout", R"({"imageLayoutVersion": "1.0.0"})");
  testing::write_file(dir / "image/index.json", R"({"schemaVersion": 2, "manifests": []})");
  // The index is recognised beside its oci-layout file even with no manifests listed.
  EXPECT_TRUE(is_container_image_file(dir / "image/index.json"));
}

}  // namespace
}  // namespace quendral
