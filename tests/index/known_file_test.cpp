// The known files as the walk looks them up: sorted byte by byte whatever
// the order they came in, and a folder's own files told apart from the
// paths that only begin like them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/index/known_file.h"

namespace quendral {
namespace {

std::vector<std::string> paths_in_order(const KnownFiles& known) {
  std::vector<std::string> out;
  for (const auto& [path, file] : known) out.emplace_back(path);
  return out;
}

TEST(KnownFiles, PutsAnyOrderRightAndKeepsTheFirstOfTwo) {
  KnownFiles known;
  known.add("/r/b", KnownFile{1, 1, false, false});
  known.add("/r/\xc3\xa9", KnownFile{2, 2, false, false});
  known.add("/r/a", KnownFile{3, 3, false, false});
  known.add("/r/b", KnownFile{4, 4, false, false});
  known.finish();
  // Bytes above 0x7f sort after ASCII, as the store sorts them.
  EXPECT_EQ(paths_in_order(known), (std::vector<std::string>{"/r/a", "/r/b", "/r/\xc3\xa9"}));
  EXPECT_EQ(known.at("/r/b").size, 1);
  EXPECT_EQ(known.count("/r/c"), 0u);
  EXPECT_THROW((void)known.at("/r/c"), std::out_of_range);
  ASSERT_NE(known.find("/r/\xc3\xa9"), nullptr);
  known.find("/r/\xc3\xa9")->seen = true;
  EXPECT_TRUE(known.at("/r/\xc3\xa9").seen);
}

TEST(KnownFiles, FindsAFoldersOwnFilesOnly) {
  KnownFiles known{{"/a/b", {}},   {"/a/b.c", {}}, {"/a/b/x", {}},     {"/a/b/c/d", {}}, {"/a/bc", {}},
                   {"/a/b0", {}},  {"/a/b/y", {}}, {"/a/b/\xc3\xa9", {}}, {"/top", {}},  {"/a/b/c.d/e", {}}};
  struct Case {
    const char* folder;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"/a/b/", "x", true},     {"/a/b/", "y", true},  {"/a/b/", "\xc3\xa9", true}, {"/a/b/", "c", false},
      {"/a/b/", "d", false},    {"/a/b/", "c.d", false}, {"/a/b/", "b", false},    {"/a/", "b", true},
      {"/a/", "b.c", true},     {"/a/", "bc", true},   {"/a/", "b0", true},        {"/a/", "x", false},
      {"/a/b/c/", "d", true},   {"/", "top", true},    {"/", "a", false},          {"/z/", "top", false},
      {"/a/bc/", "x", false},   {"/a/b.c/", "x", false},
  };
  for (const Case& c : cases) {
    const KnownFiles::Folder folder = known.folder(c.folder);
    EXPECT_EQ(folder.find(c.name) != nullptr, c.found) << c.folder << c.name;
  }
  known.folder("/a/b/").find("x")->seen = true;
  EXPECT_TRUE(known.at("/a/b/x").seen);
  EXPECT_FALSE(KnownFiles::Folder().find("x"));
  EXPECT_FALSE(KnownFiles().folder("/a/").find("b"));
}

}  // namespace
}  // namespace quendral
