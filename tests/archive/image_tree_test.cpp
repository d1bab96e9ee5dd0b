#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/archive/byte_stream.h"
#include "core/archive/image_tree.h"
#include "core/i18n/render.h"

namespace quendral {
namespace {

// One entry of a layer, written header by header so that any name, however
// hostile, goes in as it stands; names over 100 bytes go in a GNU long name.
struct LayerEntry {
  std::string name;
  char type = '0';
  std::string data;
  std::string link;
};

void put_octal(char* field, std::size_t len, std::uint64_t value) {
  std::snprintf(field, len, "%0*llo", static_cast<int>(len - 1), static_cast<unsigned long long>(value));
}

std::string header_block(const std::string& name, char type, std::uint64_t size, const std::string& link) {
  char h[512] = {};
  std::memcpy(h, name.data(), std::min<std::size_t>(name.size(), 100));
  put_octal(h + 100, 8, 0644);
  put_octal(h + 108, 8, 0);
  put_octal(h + 116, 8, 0);
  put_octal(h + 124, 12, size);
  put_octal(h + 136, 12, 1'700'000'000);
  h[156] = type;
  std::memcpy(h + 157, link.data(), std::min<std::size_t>(link.size(), 100));
  std::memcpy(h + 257, "ustar  ", 8);
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  return std::string(h, 512);
}

std::string padded(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

std::string layer_of(const std::vector<LayerEntry>& entries) {
  std::string out;
  for (const LayerEntry& e : entries) {
    if (e.name.size() > 100) out += header_block("././@LongLink", 'L', e.name.size() + 1, "") + padded(e.name + '\0');
    out += header_block(e.name, e.type, e.data.size(), e.link) + padded(e.data);
  }
  return out + std::string(1024, '\0');
}

LayerEntry file(std::string name, std::string data = "x") { return {std::move(name), '0', std::move(data), {}}; }
LayerEntry dir(std::string name) { return {std::move(name), '5', {}, {}}; }
LayerEntry symlink(std::string name, std::string target) { return {std::move(name), '2', {}, std::move(target)}; }
LayerEntry hardlink(std::string name, std::string target) { return {std::move(name), '1', {}, std::move(target)}; }

Result<ImageTree> merged(const std::vector<std::vector<LayerEntry>>& layers) {
  ImageMerge merge;
  for (const auto& layer : layers) {
    const std::string bytes = layer_of(layer);
    HeldBytes stream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (auto s = merge.add_layer(stream); !s) return std::move(s).error();
  }
  return merge.finish();
}

std::vector<std::string> paths_of(const ImageTree& tree) {
  std::vector<std::string> out;
  for (const auto& [path, node] : tree) out.push_back(path + (node.folder ? "/" : ""));
  return out;
}

using Paths = std::vector<std::string>;

TEST(MemberPaths, NormalizeKeepsOnlyPathsInsideTheImage) {
  const std::string long_name = std::string(4090, 'a') + "/bcdef";
  std::string deep;
  for (int i = 0; i < 64; ++i) deep += "d/";
  struct Case {
    std::string name;
    std::optional<std::string> want;
  } cases[] = {
      {"//a///b/", "a/b"},
      {"/etc/passwd", "etc/passwd"},
      {"./etc//passwd", "etc/passwd"},
      {"etc/./passwd", "etc/passwd"},
      {"../x", std::nullopt},
      {"a/../b", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
      {"/", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {long_name, long_name},
      {long_name + "g", std::nullopt},
      {deep, deep.substr(0, deep.size() - 1)},
      {deep + "d", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_member_path(c.name), c.want) << c.name.substr(0, 40);
}

TEST(ImageMerge, WhiteoutsAndOpaqueMarkersDeleteOnlyWhatLowerLayersLeft) {
  struct Case {
    const char* what;
    std::vector<std::vector<LayerEntry>> layers;
    Paths want;
  } cases[] = {
      {"whiteout beside the file", {{file("f"), file("g")}, {file(".wh.f", "")}}, {"g"}},
      {"whiteout, then a new f", {{file("f", "old")}, {file(".wh.f", ""), file("f", "new")}}, {"f"}},
      {"a new f, then the whiteout", {{file("f", "old")}, {file("f", "new"), file(".wh.f", "")}}, {"f"}},
      {"opaque folder", {{file("d/x"), file("e")}, {file("d/.wh..wh..opq", ""), file("d/y")}}, {"d/y", "e"}},
      {"opaque marker at the top", {{file("a"), file("b/c")}, {file(".wh..wh..opq", ""), file("n")}}, {"n"}},
      {".wh.d over d and d/x", {{dir("d"), file("d/x"), file("e")}, {file(".wh.d", "")}}, {"e"}},
      {"d/x back in the same layer", {{dir("d"), file("d/x")}, {file(".wh.d", ""), file("d/x")}}, {"d/x"}},
      {"whiteout wins over opaque", {{dir("d"), file("d/x")}, {file(".wh.d", ""), file("d/.wh..wh..opq", "")}}, Paths{}},
      {"a file under a former file", {{file("a")}, {file("a/b")}}, {"a/", "a/b"}},
      {"a file over a former folder", {{dir("a"), file("a/b")}, {file("a")}}, {"a"}},
      {"no parents made up", {{file("a/b/c")}}, {"a/b/c"}},
      {"unplaceable names skipped", {{file("./", ""), file("../x"), file("a/../b"), file("//a///b/")}}, {"a/b"}},
  };
  for (const Case& c : cases) {
    auto tree = merged(c.layers);
    ASSERT_TRUE(tree) << c.what;
    EXPECT_EQ(paths_of(*tree), c.want) << c.what;
  }
}

TEST(ImageMerge, NodesRecordWhereTheirBytesLie) {
  auto tree = merged({{file("a", "12345"), file("b")}, {file("a", "new"), hardlink("h", "a")}});
  ASSERT_TRUE(tree);
  const ImageNode& a = tree->at("a");
  EXPECT_EQ(a.data, (MemberRef{1, 0}));
  EXPECT_EQ(a.size, 3u);
  EXPECT_EQ(a.layer, 1u);
  EXPECT_EQ(tree->at("b").data, (MemberRef{0, 1}));
  // A hard link reads its target's bytes.
  EXPECT_EQ(tree->at("h").data, (MemberRef{1, 0}));
  // A former file that becomes a folder keeps its time and mode.
  auto folded = merged({{file("a")}, {file("a/b")}});
  ASSERT_TRUE(folded);
  EXPECT_TRUE(folded->at("a").folder);
  EXPECT_FALSE(folded->at("a").data);
  EXPECT_EQ(folded->at("a").modified, 1'700'000'000u);
}

TEST(ImageMerge, HardLinksToNothingOrToFoldersAreSkipped) {
  auto tree = merged({{hardlink("early", "later"), file("later"), dir("d"), hardlink("to_dir", "d")}});
  ASSERT_TRUE(tree);
  EXPECT_EQ(paths_of(*tree), (Paths{"d/", "later"}));
}

TEST(ImageMerge, LongNamesHaveALimit) {
  const std::string fits(65535, 'n');
  auto kept = merged({{file(fits)}});
  ASSERT_TRUE(kept);  // too long a path to place, but not an error
  EXPECT_TRUE(kept->empty());
  auto refused = merged({{file(std::string(65536, 'n'))}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(render(refused.error()), "a name in this tar is too long");
}

// A layer of `count` empty files made up as it is read, so that the largest
// trees need no memory for their tar.
class ManyFilesLayer final : public ByteStream {
 public:
  explicit ManyFilesLayer(std::size_t count) : count_(count) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (at_ == block_.size()) {
      if (made_ == count_ + 2) return std::size_t{0};
      block_ = made_ < count_ ? header_block("f" + std::to_string(made_), '0', 0, "") : std::string(512, '\0');
      ++made_;
      at_ = 0;
    }
    const std::size_t n = std::min(out.size(), block_.size() - at_);
    std::memcpy(out.data(), block_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::size_t count_;
  std::size_t made_ = 0;
  std::string block_;
  std::size_t at_ = 0;
};

TEST(ImageMerge, TreesPastHalfAMillionEntriesAreRefused) {
  {
    ImageMerge merge;
    ManyFilesLayer layer(kImageTreeEntries + 1);
    EXPECT_TRUE(merge.add_layer(layer));
  }
  ImageMerge merge;
  ManyFilesLayer layer(kImageTreeEntries + 2);
  auto s = merge.add_layer(layer);
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()), "This image holds more than 500000 files, too many to open here.");
}

TEST(ImageLinks, LinksAreFollowedInsideTheImage) {
  struct Case {
    const char* what;
    std::vector<LayerEntry> layer;
    Paths want;
  } cases[] = {
      {"bin -> usr/bin copied", {file("usr/bin/ls"), symlink("bin", "usr/bin")}, {"bin/", "bin/ls", "usr/bin/ls"}},
      {"relative up and over", {file("etc/x"), symlink("usr/lib/x", "../../etc/x")}, {"etc/x", "usr/lib/x"}},
      {"absolute from the image's top", {file("etc/x"), symlink("l", "/etc/x")}, {"etc/x", "l"}},
      {".. stops at the top", {file("x"), symlink("a/b", "../../../../x")}, {"a/b", "x"}},
      {"a <-> b gone", {symlink("a", "b"), symlink("b", "a"), file("c")}, {"c"}},
      {"missing target gone", {symlink("l", "nothing")}, Paths{}},
      {"link to the top gone", {file("x"), symlink("l", "/"), symlink("m", "..")}, {"x"}},
      {"link to its own folder gone", {file("d/f"), symlink("d/l", "."), symlink("d/e/l", "..")}, {"d/f"}},
      {"folder known only as a parent", {file("p/q/r"), symlink("l", "p/q")}, {"l/", "l/r", "p/q/r"}},
      {"hard link of a symlink", {file("x/t"), symlink("x/s", "t"), hardlink("y", "x/s")}, {"x/s", "x/t"}},
  };
  for (const Case& c : cases) {
    auto tree = merged({c.layer});
    ASSERT_TRUE(tree) << c.what;
    EXPECT_EQ(paths_of(*tree), c.want) << c.what;
  }
  auto bin = merged({{file("usr/bin/ls", "ELF"), symlink("bin", "usr/bin")}});
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->at("bin/ls").data, bin->at("usr/bin/ls").data);
}

TEST(ImageLinks, ResolvedFilesReadTheTargetsBytesWithTheirOwnTime) {
  ImageTree tree;
  tree["etc/x"] = ImageNode{MemberRef{0, 4}, std::nullopt, 9, 100, 0, 0600, false};
  tree["usr/lib/x"] = ImageNode{std::nullopt, std::string("../../etc/x"), 0, 200, 1, 0777, false};
  resolve_image_links(tree);
  const ImageNode& x = tree.at("usr/lib/x");
  EXPECT_EQ(x.data, (MemberRef{0, 4}));
  EXPECT_EQ(x.size, 9u);
  EXPECT_EQ(x.mode, 0600u);
  EXPECT_EQ(x.modified, 200u);
  EXPECT_EQ(x.layer, 1u);
  EXPECT_FALSE(x.link);
}

TEST(ImageLinks, FortyHopsResolveAndFortyOneDoNot) {
  for (int hops : {40, 41}) {
    ImageTree tree;
    tree["target"] = ImageNode{MemberRef{0, 0}, std::nullopt, 1, 0, 0, 0644, false};
    // start -> l1 -> ... -> l{hops} -> target: `hops` further links.
    tree["start"].link = "l1";
    for (int i = 1; i <= hops; ++i) tree["l" + std::to_string(i)].link = i < hops ? "l" + std::to_string(i + 1) : "target";
    resolve_image_links(tree);
    EXPECT_EQ(tree.contains("start"), hops == 40) << hops;
  }
}

TEST(ImageLinks, ACopyPastTheEntryLimitDropsEveryFolderLink) {
  ImageTree tree;
  for (std::size_t i = 0; i < kImageTreeEntries / 2 + 1; ++i)
    tree["big/" + std::to_string(i)] = ImageNode{MemberRef{0, i}, std::nullopt, 0, 0, 0, 0644, false};
  tree["file"] = ImageNode{MemberRef{0, 0}, std::nullopt, 0, 0, 0, 0644, false};
  tree["to_big"].link = "big";
  tree["to_file"].link = "file";
  resolve_image_links(tree);
  EXPECT_FALSE(tree.contains("to_big"));
  EXPECT_TRUE(tree.contains("to_file"));
  EXPECT_EQ(tree.size(), kImageTreeEntries / 2 + 3);
}

}  // namespace
}  // namespace quendral
