/*
 * Checks the ImageMagick policy in two steps: first the text that magick_policy_text builds, line
 * by line, then how write_magick_policy puts it in the cache folder. The second test tells an
 * untouched file from a replaced one by inode and modification time.
 */
#include "core/data/magick_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> policy_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(MagickPolicy, ForbidsDelegatesAndIndirectNamesAndAllowsOnlyOurCoders) {
  const std::string text = magick_policy_text();
  // Checked on the whole text, because getline drops the line feeds and the split lines could not
  // show a missing last one.
  ASSERT_TRUE(text.ends_with("</policymap>\n"));
  const auto lines = policy_lines(text);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "<policymap>");
  EXPECT_EQ(lines[1], R"(  <policy domain="delegate" rights="none" pattern="*"/>)");
  // ImageMagick lets a later matching rule override an earlier one, so the ban on every coder has
  // to stand before the list that allows some.
  EXPECT_EQ(lines[2], R"(  <policy domain="coder" rights="none" pattern="*"/>)");
  EXPECT_EQ(lines[4], R"(  <policy domain="path" rights="none" pattern="@*"/>)");
  EXPECT_EQ(lines[11], R"(  <policy domain="resource" name="time" value="300"/>)");
  const std::string& coders = lines[3];
  const std::size_t open = coders.find('{'), close = coders.find('}');
  ASSERT_NE(open, std::string::npos);
  const std::string list = coders.substr(open + 1, close - open - 1);
  // 49 names have 48 commas between them, hence the + 1.
  EXPECT_EQ(std::count(list.begin(), list.end(), ',') + 1, 49);
  EXPECT_TRUE(list.starts_with("3FR,ARW,AVIF,BMP,CIN,CR2,")) << list;
  EXPECT_TRUE(list.ends_with(",WBMP,WEBP,X3F,XCF,XWD")) << list;
}

TEST(MagickPolicy, WrittenOnceAndReplacedWholeWhenChanged) {
  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  // Points the cache at the scratch folder, so the test does not write to the user's own cache.
  env.set("XDG_CACHE_HOME", scratch.path().string());
  Result<fs::path> folder = write_magick_policy();
  ASSERT_TRUE(folder) << folder.error().debug_text();
  EXPECT_EQ(*folder, scratch.path() / "quendral" / "magick");
  const fs::path file = *folder / "policy.xml";
  struct stat first {};
  ASSERT_EQ(::stat(file.c_str(), &first), 0);

  // Unchanged: left alone.
  ASSERT_TRUE(write_magick_policy());
  struct stat again {};
  ASSERT_EQ(::stat(file.c_str(), &again), 0);
  // The same inode and the same time to the nanosecond mean the file was neither replaced nor
  // written again in place.
  EXPECT_EQ(again.st_ino, first.st_ino);
  EXPECT_EQ(again.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_EQ(again.st_mtim.tv_sec, first.st_mtim.tv_sec);

  // Changed: a reader holding the old file keeps reading it whole while the
  // new one takes its name.
  std::ofstream(file) << "<policymap>\n";
  std::ifstream held(file);
  ASSERT_TRUE(write_magick_policy());
  std::ifstream now(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), magick_policy_text());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), "<policymap>\n");
  struct stat replaced {};
  ASSERT_EQ(::stat(file.c_str(), &replaced), 0);
  // Writing through ofstream kept the old inode, so a new number means another file took the name.
  // The open stream `held` keeps the old inode in use, so its number cannot be given out again.
  EXPECT_NE(replaced.st_ino, first.st_ino);
}

}  // namespace
}  // namespace quendral
