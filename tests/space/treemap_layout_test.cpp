/*
 * Checks how layout_treemap cuts a rectangle into cells for a tree of files, folders and other
 * disks. Each test grows a small tree through TreeBuilder, lays it out at a chosen width and
 * height, and compares the areas, kinds, depths or order of the cells with values worked out by
 * hand. The builder updates the sums of the folders above on each insertion, so a tree can be laid
 * out without a final pass.
 */
#include "core/space/treemap_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quendral {
namespace {

// A measured tree written out by hand: files, folders and other disks under
// one root, each folder's counts the sums over its children.
class TreeBuilder {
 public:
  TreeBuilder() {
    SpaceNode& root = tree.nodes.emplace_back();
    root.name = "/m";
    root.is_folder = true;
  }
  SpaceIndex file(SpaceIndex parent, std::string name, std::uint64_t size) {
    SpaceNode n;
    n.name = std::move(name);
    n.size = size;
    n.files = 1;
    return add(parent, std::move(n));
  }
  SpaceIndex folder(SpaceIndex parent, std::string name) {
    SpaceNode n;
    n.name = std::move(name);
    n.is_folder = true;
    return add(parent, std::move(n));
  }
  // Sets no size: the cell's area comes from the share the layout gives to other disks, which the
  // tests below pin down.
  SpaceIndex other_disk(SpaceIndex parent, std::string name) {
    SpaceNode n;
    n.name = std::move(name);
    n.is_other_disk = true;
    n.other_disks = 1;
    return add(parent, std::move(n));
  }
  std::vector<SpaceCell> layout(double w, double h) const {
    std::vector<SpaceCell> cells;
    layout_treemap(tree, 0, LayoutRect{0, 0, w, h}, 0, cells);
    return cells;
  }
  SpaceTree tree;

 private:
  // The parent must already be in the tree, since its sums and child list change here. Indices
  // follow insertion order, with the root at 0.
  SpaceIndex add(SpaceIndex parent, SpaceNode n) {
    const auto index = static_cast<SpaceIndex>(tree.nodes.size());
    n.parent = parent;
    // Climbs from the parent to the root. Index 0 has to end the walk, as the constructor gives
    // the root no parent.
    for (SpaceIndex up = parent;; up = tree.nodes[up].parent) {
      tree.nodes[up].size += n.size;
      tree.nodes[up].files += n.files;
      tree.nodes[up].other_disks += n.other_disks;
      if (up == 0) break;
    }
    tree.nodes[parent].children.push_back(index);
    tree.nodes.push_back(std::move(n));
    return index;
  }
};

double area(const SpaceCell& c) { return double(c.w) * double(c.h); }

TEST(TreemapLayout, OtherDisksTakeAFixedShareAndFilesTheRestBySize) {
  {
    TreeBuilder t;
    const SpaceIndex file = t.file(0, "f", 100);
    const SpaceIndex disk = t.other_disk(0, "mnt");
    const std::vector<SpaceCell> cells = t.layout(10, 10);
    ASSERT_EQ(cells.size(), 2u);
    for (const SpaceCell& c : cells) {
      if (c.node == file) {
        // One disk takes 4 % of the 10 by 10 area, and the file gets the other 96 although it
        // holds all of the tree's bytes.
        EXPECT_NEAR(area(c), 96.0, 1e-3);
      }
      if (c.node == disk) {
        EXPECT_NEAR(area(c), 4.0, 1e-3);
        EXPECT_EQ(c.kind, CellKind::OtherDisk);
      }
    }
  }
  {
    TreeBuilder t;
    t.file(0, "f", 1000);
    // At 4 % each, twenty disks would take 80 % of the area. They get 1 % each instead, 20 %
    // together.
    for (int i = 0; i < 20; ++i) t.other_disk(0, "mnt" + std::to_string(i));
    const std::vector<SpaceCell> cells = t.layout(100, 100);
    int disks = 0;
    for (const SpaceCell& c : cells)
      if (c.kind == CellKind::OtherDisk) {
        ++disks;
        EXPECT_NEAR(area(c), 100.0, 1e-2);  // 1 % of 10,000
      }
    EXPECT_EQ(disks, 20);
  }
  {
    TreeBuilder t;
    t.other_disk(0, "a");
    t.other_disk(0, "b");
    const std::vector<SpaceCell> cells = t.layout(20, 10);
    ASSERT_EQ(cells.size(), 2u);
    // With no file to take the rest, the disks split the whole area: 20 * 10 / 2 = 100 each.
    EXPECT_NEAR(area(cells[0]), 100.0, 1e-3);
    EXPECT_NEAR(area(cells[1]), 100.0, 1e-3);
  }
}

TEST(TreemapLayout, NothingToDrawGivesNoCells) {
  TreeBuilder t;
  t.file(0, "empty", 0);
  t.folder(0, "hollow");
  EXPECT_TRUE(t.layout(40, 20).empty());
}

TEST(TreemapLayout, TinyFilesShareOneSmallFilesTileOfTheirFolder) {
  TreeBuilder t;
  const SpaceIndex big = t.file(0, "big", 1'000'000);
  // Each would cover about 800 / 1,003,000, or 0.0008 square units, far too little for a cell of
  // its own.
  for (int i = 0; i < 3000; ++i) t.file(0, "t" + std::to_string(i), 1);
  t.file(0, "empty", 0);  // not drawn, and not counted among the small files
  const std::vector<SpaceCell> cells = t.layout(40, 20);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].node, big);
  EXPECT_EQ(cells[1].kind, CellKind::SmallFiles);
  // The shared tile carries the index of the folder, here the root, but the depth of the files it
  // stands for.
  EXPECT_EQ(cells[1].node, 0u);
  EXPECT_EQ(cells[1].count, 3000u);
  EXPECT_EQ(cells[1].depth, 1u);
}

TEST(TreemapLayout, AFrameTooSmallForAHeaderLetsItsChildrenFillIt) {
  // A header takes 2 units off the top, so the 8 by 6 frame leaves its child a height of 4. The
  // other two cases fall just short in one direction each, which shows that width and height both
  // have to suffice.
  struct Case {
    double w, h;
    bool header;
  } cases[] = {{8, 6, true}, {7.9, 40, false}, {40, 5.9, false}};
  for (const Case& c : cases) {
    TreeBuilder t;
    const SpaceIndex folder = t.folder(0, "docs");
    t.file(folder, "inside", 50);
    const std::vector<SpaceCell> cells = t.layout(c.w, c.h);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].kind, CellKind::Folder);
    EXPECT_EQ(cells[0].count, 1u);
    const SpaceCell& inside = cells[1];
    EXPECT_EQ(inside.depth, 2u);
    EXPECT_FLOAT_EQ(inside.y, c.header ? 2.0f : 0.0f) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(inside.h, static_cast<float>(c.header ? c.h - 2 : c.h)) << c.w << "x" << c.h;
  }
}

TEST(TreemapLayout, RowsFillTheRectangleToItsEdges) {
  TreeBuilder t;
  // Sizes whose shares do not come out even.
  for (std::uint64_t size : {9701u, 6133u, 5009u, 3331u, 2999u, 1777u, 1013u, 997u, 701u, 409u, 313u, 211u})
    t.file(0, "f" + std::to_string(size), size);
  const double w = 97, h = 61;
  const std::vector<SpaceCell> cells = t.layout(w, h);
  // The smallest file still gets 211 / 32,594 of 5,917 square units, about 38, so none is merged
  // into a small files tile.
  ASSERT_EQ(cells.size(), 12u);
  double total = 0;
  float right = 0, bottom = 0;
  for (const SpaceCell& c : cells) {
    total += area(c);
    right = std::max(right, c.x + c.w);
    bottom = std::max(bottom, c.y + c.h);
    // Areas follow sizes.
    EXPECT_NEAR(area(c) / (w * h), double(t.tree.nodes[c.node].size) / double(t.tree.nodes[0].size), 1e-4);
  }
  EXPECT_NEAR(total, w * h, 1e-2);
  EXPECT_FLOAT_EQ(right, static_cast<float>(w));
  EXPECT_FLOAT_EQ(bottom, static_cast<float>(h));
  // Within each row the last rectangle ends where the row's first began
  // plus the side it runs along: no gap is left at any edge.
  for (const SpaceCell& c : cells) {
    EXPECT_LE(c.x + c.w, static_cast<float>(w) + 1e-3f);
    EXPECT_LE(c.y + c.h, static_cast<float>(h) + 1e-3f);
  }
}

TEST(TreemapLayout, OtherDisksAreLaidOutByTheirShareNotTheirSize) {
  TreeBuilder t;
  t.file(0, "small", 10);
  const SpaceIndex disk = t.other_disk(0, "mnt");
  t.file(0, "big", 1000);
  // The disk's 4 % of 2,500 is 100, between about 2,376 for the big file and 24 for the small one.
  // Ordered by size it would not come between them.
  const std::vector<SpaceCell> cells = t.layout(50, 50);
  ASSERT_EQ(cells.size(), 3u);
  // Sorted by value: the big file, the disk (4 %), then the small file.
  EXPECT_EQ(cells[1].node, disk);
}

}  // namespace
}  // namespace quendral
