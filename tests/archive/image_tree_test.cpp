/*
 * Checks how the layers of a container image merge into one tree of paths, and how links in that
 * tree are resolved. Most tests describe layers as lists of MergeEntry; merge_layer_bytes turns
 * each list into tar bytes, and merged_layers feeds them to one ImageMerge, lowest layer first,
 * before calling finish. The results are compared as path lists or node by node. A few link tests
 * fill an ImageTree by hand and call resolve_image_links directly, which lets them set node fields
 * and chain lengths exactly.
 */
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
struct MergeEntry {
  std::string name;
  char type = '0';
  std::string data;
  std::string link;
};

// Writes len - 1 octal digits, padded with zeros, and a final NUL: 0644 in a field of 8 becomes
// "0000644". The value must fit those digits, or snprintf cuts off its low end.
void merge_put_octal(char* field, std::size_t len, std::uint64_t value) {
  std::snprintf(field, len, "%0*llo", static_cast<int>(len - 1), static_cast<unsigned long long>(value));
}

std::string merge_header_block(const std::string& name, char type, std::uint64_t size, const std::string& link) {
  char h[512] = {};
  std::memcpy(h, name.data(), std::min<std::size_t>(name.size(), 100));
  merge_put_octal(h + 100, 8, 0644);
  merge_put_octal(h + 108, 8, 0);
  merge_put_octal(h + 116, 8, 0);
  merge_put_octal(h + 124, 12, size);
  merge_put_octal(h + 136, 12, 1'700'000'000);
  h[156] = type;
  std::memcpy(h + 157, link.data(), std::min<std::size_t>(link.size(), 100));
  std::memcpy(h + 257, "ustar  ", 8);
  // The checksum is defined over the header with its own field read as eight spaces, so these go
  // in before the sum.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  // Six digits and a NUL fill seven bytes, and the eighth keeps its space. The largest possible
  // sum, 512 * 255 = 130560, still fits six octal digits.
  std::snprintf(h + 148, 8, "%06o", sum);
  return std::string(h, 512);
}

// The outer modulo keeps data that already ends on a block boundary, empty data included, from
// gaining a whole extra block. Three bytes get 509 zeros.
std::string merge_padded(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

std::string merge_layer_bytes(const std::vector<MergeEntry>& entries) {
  std::string out;
  for (const MergeEntry& e : entries) {
    // The long name comes before the entry it belongs to, and its size counts the closing NUL. The
    // entry's own header then holds just the first 100 bytes.
    if (e.name.size() > 100) out += merge_header_block("././@LongLink", 'L', e.name.size() + 1, "") + merge_padded(e.name + '\0');
    out += merge_header_block(e.name, e.type, e.data.size(), e.link) + merge_padded(e.data);
  }
  // Two zero blocks end a tar.
  return out + std::string(1024, '\0');
}

// The second field is the tar type: 0 a file, 5 a folder, 2 a symlink, 1 a hard link.
MergeEntry m_file(std::string name, std::string data = "x") { return {std::move(name), '0', std::move(data), {}}; }
MergeEntry m_dir(std::string name) { return {std::move(name), '5', {}, {}}; }
MergeEntry m_symlink(std::string name, std::string target) { return {std::move(name), '2', {}, std::move(target)}; }
MergeEntry m_hardlink(std::string name, std::string target) { return {std::move(name), '1', {}, std::move(target)}; }

Result<ImageTree> merged_layers(const std::vector<std::vector<MergeEntry>>& layers) {
  ImageMerge merge;
  for (const auto& layer : layers) {
    const std::string bytes = merge_layer_bytes(layer);
    // The stream gets only a span, so the bytes need a named string that lives through add_layer.
    HeldBytes stream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (auto s = merge.add_layer(stream); !s) return std::move(s).error();
  }
  return merge.finish();
}

// Folders get a trailing slash, which tells them from files in the expected lists. The order is
// the tree's own, so those lists are written in path order.
std::vector<std::string> merged_paths(const ImageTree& tree) {
  std::vector<std::string> out;
  for (const auto& [path, node] : tree) out.push_back(path + (node.folder ? "/" : ""));
  return out;
}

using MergedPaths = std::vector<std::string>;

TEST(MemberPaths, NormalizeKeepsOnlyPathsInsideTheImage) {
  // 4090 + 6 = 4096 bytes, the longest path accepted; one more letter is refused.
  const std::string long_name = std::string(4090, 'a') + "/bcdef";
  std::string deep;
  // 64 parts are the deepest path accepted, and a 65th is refused.
  for (int i = 0; i < 64; ++i) deep += "d/";
  // A ".." refuses the whole name instead of being resolved: "a/../b" gives nothing, not "b".
  // Names that come down to the top itself give nothing either.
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
  // Layers are listed lowest first. A whiteout deletes only what lower layers left, so a new f in
  // the same layer survives whether it comes before or after .wh.f. An opaque marker empties its
  // folder by the same rule. Parents without an entry of their own stay absent, except where a
  // former file must turn into a folder, as "a/" does.
  struct Case {
    const char* what;
    std::vector<std::vector<MergeEntry>> layers;
    MergedPaths want;
  } cases[] = {
      {"whiteout beside the file", {{m_file("f"), m_file("g")}, {m_file(".wh.f", "")}}, {"g"}},
      {"whiteout, then a new f", {{m_file("f", "old")}, {m_file(".wh.f", ""), m_file("f", "new")}}, {"f"}},
      {"a new f, then the whiteout", {{m_file("f", "old")}, {m_file("f", "new"), m_file(".wh.f", "")}}, {"f"}},
      {"opaque folder", {{m_file("d/x"), m_file("e")}, {m_file("d/.wh..wh..opq", ""), m_file("d/y")}}, {"d/y", "e"}},
      {"opaque marker at the top", {{m_file("a"), m_file("b/c")}, {m_file(".wh..wh..opq", ""), m_file("n")}}, {"n"}},
      {".wh.d over d and d/x", {{m_dir("d"), m_file("d/x"), m_file("e")}, {m_file(".wh.d", "")}}, {"e"}},
      {"d/x back in the same layer", {{m_dir("d"), m_file("d/x")}, {m_file(".wh.d", ""), m_file("d/x")}}, {"d/x"}},
      {"whiteout wins over opaque", {{m_dir("d"), m_file("d/x")}, {m_file(".wh.d", ""), m_file("d/.wh..wh..opq", "")}}, MergedPaths{}},
      {"a file under a former file", {{m_file("a")}, {m_file("a/b")}}, {"a/", "a/b"}},
      {"a file over a former folder", {{m_dir("a"), m_file("a/b")}, {m_file("a")}}, {"a"}},
      {"no parents made up", {{m_file("a/b/c")}}, {"a/b/c"}},
      {"unplaceable names skipped", {{m_file("./", ""), m_file("../x"), m_file("a/../b"), m_file("//a///b/")}}, {"a/b"}},
  };
  for (const Case& c : cases) {
    auto tree = merged_layers(c.layers);
    ASSERT_TRUE(tree) << c.what;
    EXPECT_EQ(merged_paths(*tree), c.want) << c.what;
  }
}

TEST(ImageMerge, NodesRecordWhereTheirBytesLie) {
  // A MemberRef gives the layer, then the member's place in it, both from 0. The upper a replaces
  // the lower one and so points to {1, 0}, while b stays at {0, 1}.
  auto tree = merged_layers({{m_file("a", "12345"), m_file("b")}, {m_file("a", "new"), m_hardlink("h", "a")}});
  ASSERT_TRUE(tree);
  const ImageNode& a = tree->at("a");
  EXPECT_EQ(a.data, (MemberRef{1, 0}));
  EXPECT_EQ(a.size, 3u);
  EXPECT_EQ(a.layer, 1u);
  EXPECT_EQ(tree->at("b").data, (MemberRef{0, 1}));
  // A hard link reads its target's bytes.
  EXPECT_EQ(tree->at("h").data, (MemberRef{1, 0}));
  // A former file that becomes a folder keeps its time and mode.
  auto folded = merged_layers({{m_file("a")}, {m_file("a/b")}});
  ASSERT_TRUE(folded);
  EXPECT_TRUE(folded->at("a").folder);
  EXPECT_FALSE(folded->at("a").data);
  EXPECT_EQ(folded->at("a").modified, 1'700'000'000u);
}

TEST(ImageMerge, HardLinksToNothingOrToFoldersAreSkipped) {
  // A hard link needs a target that has already been read: "early" comes before "later" and is
  // dropped.
  auto tree = merged_layers({{m_hardlink("early", "later"), m_file("later"), m_dir("d"), m_hardlink("to_dir", "d")}});
  ASSERT_TRUE(tree);
  EXPECT_EQ(merged_paths(*tree), (MergedPaths{"d/", "later"}));
}

TEST(ImageMerge, LongNamesHaveALimit) {
  // With its NUL this name takes 65536 bytes, the most a long name may have; the one below takes
  // 65537 and fails the layer.
  const std::string fits(65535, 'n');
  auto kept = merged_layers({{m_file(fits)}});
  ASSERT_TRUE(kept);  // too long a path to place, but not an error
  EXPECT_TRUE(kept->empty());
  auto refused = merged_layers({{m_file(std::string(65536, 'n'))}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(render(refused.error()), "a name in this tar is too long");
}

// A layer of `count` empty files made up as it is read, so that the largest
// trees need no memory for their tar.
class ManyFilesLayer final : public ByteStream {
 public:
  explicit ManyFilesLayer(std::size_t count) : count_(count) {}
  // Hands out at most the rest of the current block, so a caller may get fewer bytes than it asked
  // for. The next block is made only when this one is used up.
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (at_ == block_.size()) {
      // The two blocks beyond count_ are the zero blocks that end the tar; after them a read of 0
      // marks the end.
      if (made_ == count_ + 2) return std::size_t{0};
      block_ = made_ < count_ ? merge_header_block("f" + std::to_string(made_), '0', 0, "") : std::string(512, '\0');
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
    // One file past kImageTreeEntries still goes in; the second one past it, below, is refused.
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
  // Relative targets start from the link's own folder, absolute ones from the image's top. A link
  // to a folder becomes a folder holding copies of its entries, so a link to a folder that
  // contains the link itself is dropped. The hard link y takes over the target text "t" of x/s but
  // reads it from the top, where no t exists, so y goes while x/s finds x/t.
  struct Case {
    const char* what;
    std::vector<MergeEntry> layer;
    MergedPaths want;
  } cases[] = {
      {"bin -> usr/bin copied", {m_file("usr/bin/ls"), m_symlink("bin", "usr/bin")}, {"bin/", "bin/ls", "usr/bin/ls"}},
      {"relative up and over", {m_file("etc/x"), m_symlink("usr/lib/x", "../../etc/x")}, {"etc/x", "usr/lib/x"}},
      {"absolute from the image's top", {m_file("etc/x"), m_symlink("l", "/etc/x")}, {"etc/x", "l"}},
      {".. stops at the top", {m_file("x"), m_symlink("a/b", "../../../../x")}, {"a/b", "x"}},
      {"a <-> b gone", {m_symlink("a", "b"), m_symlink("b", "a"), m_file("c")}, {"c"}},
      {"missing target gone", {m_symlink("l", "nothing")}, MergedPaths{}},
      {"link to the top gone", {m_file("x"), m_symlink("l", "/"), m_symlink("m", "..")}, {"x"}},
      {"link to its own folder gone", {m_file("d/f"), m_symlink("d/l", "."), m_symlink("d/e/l", "..")}, {"d/f"}},
      {"folder known only as a parent", {m_file("p/q/r"), m_symlink("l", "p/q")}, {"l/", "l/r", "p/q/r"}},
      {"hard link of a symlink", {m_file("x/t"), m_symlink("x/s", "t"), m_hardlink("y", "x/s")}, {"x/s", "x/t"}},
  };
  for (const Case& c : cases) {
    auto tree = merged_layers({c.layer});
    ASSERT_TRUE(tree) << c.what;
    EXPECT_EQ(merged_paths(*tree), c.want) << c.what;
  }
  auto bin = merged_layers({{m_file("usr/bin/ls", "ELF"), m_symlink("bin", "usr/bin")}});
  ASSERT_TRUE(bin);
  // The copied entry refers to the same member; no file data is duplicated.
  EXPECT_EQ(bin->at("bin/ls").data, bin->at("usr/bin/ls").data);
}

TEST(ImageLinks, ResolvedFilesReadTheTargetsBytesWithTheirOwnTime) {
  ImageTree tree;
  // The leading fields are data, link, size, time, layer, mode and the folder flag. The resolved
  // link takes data, size and mode from this node, and keeps its own time 200 and layer 1.
  tree["etc/x"] = ImageNode{MemberRef{0, 4}, std::nullopt, 9, 100, 0, 0600, false, std::nullopt, {}};
  tree["usr/lib/x"] = ImageNode{std::nullopt, std::string("../../etc/x"), 0, 200, 1, 0777, false, std::nullopt, {}};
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
    tree["target"] = ImageNode{MemberRef{0, 0}, std::nullopt, 1, 0, 0, 0644, false, std::nullopt, {}};
    // start -> l1 -> ... -> l{hops} -> target: `hops` further links.
    tree["start"].link = "l1";
    // The last link points to the target: for 40 hops, l39 leads to l40 and l40 to "target". The
    // first step from start to l1 isn't counted in hops.
    for (int i = 1; i <= hops; ++i) tree["l" + std::to_string(i)].link = i < hops ? "l" + std::to_string(i + 1) : "target";
    resolve_image_links(tree);
    EXPECT_EQ(tree.contains("start"), hops == 40) << hops;
  }
}

TEST(ImageLinks, ACopyPastTheEntryLimitDropsEveryFolderLink) {
  ImageTree tree;
  // Just over half the limit, so the tree fits once but not with a second copy of "big". With a
  // limit of 500000, the 250004 entries set up here would grow past it by another 250001.
  for (std::size_t i = 0; i < kImageTreeEntries / 2 + 1; ++i)
    tree["big/" + std::to_string(i)] = ImageNode{MemberRef{0, i}, std::nullopt, 0, 0, 0, 0644, false, std::nullopt, {}};
  tree["file"] = ImageNode{MemberRef{0, 0}, std::nullopt, 0, 0, 0, 0644, false, std::nullopt, {}};
  tree["to_big"].link = "big";
  tree["to_file"].link = "file";
  resolve_image_links(tree);
  EXPECT_FALSE(tree.contains("to_big"));
  EXPECT_TRUE(tree.contains("to_file"));
  // What remains is the files under "big", "file" and the resolved "to_file"; no partly copied
  // folder is left behind.
  EXPECT_EQ(tree.size(), kImageTreeEntries / 2 + 3);
}

}  // namespace
}  // namespace quendral
