/*
 * Checks the row order of folder listings for each sort key, in both directions and for special
 * places such as archives, histories and snapshots. Small cases go through ordered(), which sorts
 * a copy of the entries with order_folder_listing and returns only the names. The lower layer,
 * which computes positions and then applies them to any kind of record, is tested by itself. One
 * large test compares the full sort, the search for the first rows and the collator with each
 * other, so that the faster routes cannot drift from the plain order.
 */
#include "core/fs/listing_order.h"
#include "core/places/read_folder.h"
#include "core/text/collation.h"

#include "core/fs/listing_first_rows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The path starts with "/data/" because measured folder sizes are looked up by path, as in the
// keys of the size test.
ListingEntry file(std::string name, std::uint64_t size = 0, std::uint64_t mtime = 0) {
  return {name, "/data/" + name, size, mtime, false};
}
// Every folder gets the same size of 4096, so its own size cannot decide an order and only a
// measured one can.
ListingEntry folder(std::string name, std::uint64_t mtime = 0) { return {name, "/data/" + name, 4096, mtime, true}; }

// Takes the entries by value, so a test can sort the same unsorted list several times.
std::vector<std::string> ordered(std::vector<ListingEntry> entries, SortKey key, bool reverse,
                                 const FolderSizes& sizes = {}, const fs::path& where = "/data") {
  order_folder_listing(where, entries, key, reverse, sizes);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

using Names = std::vector<std::string>;

TEST(ListingOrder, ByNameKeepsParentAndFoldersFirst) {
  std::vector<ListingEntry> entries = {file("b"), folder("A"), file("a"), folder("..")};
  EXPECT_EQ(ordered(entries, SortKey::Name, false), (Names{"..", "A", "a", "b"}));
  // Reversing applies within a group: the parent and the folders stay in front, and only "a" and
  // "b" change places.
  EXPECT_EQ(ordered(entries, SortKey::Name, true), (Names{"..", "A", "b", "a"}));
}

TEST(ListingOrder, NamesFollowTheLanguageCollation) {
  // Accents only break ties between otherwise equal letters, case only
  // through the names' bytes (upper case first), and digits are compared
  // as characters.
  std::vector<ListingEntry> entries;
  for (const char* n : {"Zebra", "file2", "é", "B", "f", "ea", "zebra", "a", "9", "A", "Éa", "file10", "e", "b", "10"})
    entries.push_back(file(n));
  // "é" comes before "ea" because the letters are compared first and "e" is the shorter text.
  // "file10" comes before "file2" because the character 1 is below 2.
  EXPECT_EQ(ordered(entries, SortKey::Name, false),
            (Names{"10", "9", "A", "a", "B", "b", "e", "é", "ea", "Éa", "f", "file10", "file2", "Zebra", "zebra"}));
}

TEST(ListingOrder, LargeFoldersComeOutInTheSameOrder) {
  std::vector<ListingEntry> entries;
  // Fills the list from the highest number down, giving 10,000 names for each letter. In bytes "B"
  // is below "a", so finding every "a" name in the first half shows that the collation was used.
  // Within a half, the zero-padded digits make byte order and number order the same.
  for (int i = 20'000; i-- > 0;) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%05d", i % 2 ? 'B' : 'a', i);
    entries.push_back(file(name, 0, static_cast<std::uint64_t>(i % 7)));
  }
  order_folder_listing("/data", entries, SortKey::Name, false, {});
  for (std::size_t i = 0; i < 10'000; ++i) {
    ASSERT_EQ(entries[i].name.front(), 'a');
    ASSERT_EQ(entries[i + 10'000].name.front(), 'B');
    if (i > 0) {
      ASSERT_LT(entries[i - 1].name, entries[i].name);
    }
  }
}

// "c" and ".profile" have no extension and lead the files. "x.TXT" stands before "a.txt", so the
// case of the extension counts before the name does.
TEST(ListingOrder, ByExtensionThenName) {
  std::vector<ListingEntry> entries = {file("b.txt"), file("a.zip"),   file("c"),   file(".profile"),
                                       file("a.txt"), folder("z.dir"), folder("b"), file("x.TXT")};
  EXPECT_EQ(ordered(entries, SortKey::Extension, false),
            (Names{"b", "z.dir", ".profile", "c", "x.TXT", "a.txt", "b.txt", "a.zip"}));
  EXPECT_EQ(ordered(entries, SortKey::Extension, true),
            (Names{"z.dir", "b", "a.zip", "b.txt", "a.txt", "x.TXT", "c", ".profile"}));
}

TEST(ListingOrder, ByTimeNewestFirstWithFoldersAhead) {
  std::vector<ListingEntry> entries = {file("new", 0, 300), folder("old-dir", 10), file("b-mid", 0, 200),
                                       file("a-mid", 0, 200), folder("new-dir", 500)};
  EXPECT_EQ(ordered(entries, SortKey::Time, false), (Names{"new-dir", "old-dir", "new", "a-mid", "b-mid"}));
  // Reversing also turns the tie: "b-mid" and "a-mid" share the time 200 and swap places, while
  // folders stay ahead of files.
  EXPECT_EQ(ordered(entries, SortKey::Time, true), (Names{"old-dir", "new-dir", "b-mid", "a-mid", "new"}));
}

TEST(ListingOrder, BySizeWithUnmeasuredFoldersLast) {
  std::vector<ListingEntry> entries = {file("small", 10),   folder("d-unknown"), folder("big-dir"),
                                       file("large", 9000), folder("c-unknown"), folder("tiny-dir"),
                                       file("a-small", 10)};
  FolderSizes sizes = {{"/data/big-dir", 1'000'000}, {"/data/tiny-dir", 5}};
  EXPECT_EQ(ordered(entries, SortKey::Size, false, sizes),
            (Names{"big-dir", "tiny-dir", "c-unknown", "d-unknown", "large", "a-small", "small"}));
  // Folders without a measured size keep both their place behind the measured ones and their name
  // order when reversed. Only the measured folders and the files turn round.
  EXPECT_EQ(ordered(entries, SortKey::Size, true, sizes),
            (Names{"tiny-dir", "big-dir", "c-unknown", "d-unknown", "small", "a-small", "large"}));
}

TEST(ListingOrder, InsideAnArchiveFoldersUseTheirOwnSize) {
  testing::ScratchDir scratch;
  const fs::path place = scratch.path();
  fs::path archive = place / "pack.zip";
  std::ofstream(archive) << "zip";
  std::vector<ListingEntry> entries = {{"small", "", 1, 0, true}, {"big", "", 50, 0, true}};
  EXPECT_EQ(ordered(entries, SortKey::Size, false, {}, archive / "inner"), (Names{"big", "small"}));
  // The same entries on the disk have no measured size yet.
  EXPECT_EQ(ordered(entries, SortKey::Size, false, {}, place), (Names{"big", "small"}));
  // Until now name order and size order gave the same answer. With "a-small" they differ, so the
  // next two checks show which rule each place uses.
  entries[0].name = "a-small";
  EXPECT_EQ(ordered(entries, SortKey::Size, false, {}, place), (Names{"a-small", "big"}));
  EXPECT_EQ(ordered(entries, SortKey::Size, false, {}, archive / "inner"), (Names{"big", "a-small"}));
}

TEST(ListingOrder, HistoryPlacesKeepTheirOrderAndSnapshotsGoNewestFirst) {
  std::vector<ListingEntry> commits = {file("c3", 0, 1), folder("z"), file("c1", 0, 3), folder(".."), file("c2", 0, 2)};
  // Reverse is set, yet the commits keep the order they came in for every key. Only ".." is lifted
  // to the top, and the folder "z" is not moved ahead of the files.
  for (const char* place : {"/repo/@history", "/repo/@history/@all", "/repo/@history/@upstream/", "/repo/@branches"}) {
    SCOPED_TRACE(place);
    for (SortKey key : {SortKey::Name, SortKey::Time, SortKey::Size})
      EXPECT_EQ(ordered(commits, key, true, {}, place), (Names{"..", "c3", "z", "c1", "c2"}));
  }
  // "@all" elsewhere is an ordinary folder.
  EXPECT_EQ(ordered(commits, SortKey::Name, false, {}, "/repo/@all"), (Names{"..", "z", "c1", "c2", "c3"}));

  // Here the times decide even though the key is the name: 3, 2, 1 and 0 give c1, c2, c3 and z.
  // The folder gets no lead.
  EXPECT_EQ(ordered(commits, SortKey::Name, false, {}, "/pool/@snapshots"), (Names{"..", "c1", "c2", "c3", "z"}));
  EXPECT_EQ(ordered(commits, SortKey::Name, true, {}, "/pool/@snapshots"), (Names{"..", "z", "c3", "c2", "c1"}));
}

TEST(ListingOrder, AnyRecordCanBeOrderedByThePositionsOfItsFacts) {
  struct Row {
    std::string label;
    bool dir;
  };
  std::vector<Row> rows = {{"b", false}, {"a", false}, {"c", true}};
  std::vector<ListingEntry> facts;
  for (const Row& r : rows) facts.push_back(ListingEntry{r.label, "/x/" + r.label, 0, 0, r.dir});
  // The facts must be in the same order as the rows, since the result consists of positions only.
  // Here they are 2, 1, 0.
  apply_listing_order(rows, folder_listing_order("/x", std::span<const ListingEntry>(facts), SortKey::Name, false, {}));
  EXPECT_EQ(rows[0].label, "c");
  EXPECT_EQ(rows[1].label, "a");
  EXPECT_EQ(rows[2].label, "b");
}

// A dot at the start does not begin an extension, but a later one does: ".profile" has none and
// ".a.b" has "b". A dot at the end leaves an empty extension.
TEST(NameExtension, TextAfterTheLastDotThatDoesNotStartTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.tar.gz", "gz"}, {".profile", ""}, {"README", ""}, {"x.", ""}, {".a.b", "b"}, {"..", ""},
  };
  for (auto [name, ext] : cases) EXPECT_EQ(name_extension(name), ext) << name;
}

TEST(ListingOrder, LongListingsSortedOnSeveralThreadsKeepTheOrder) {
  // Long enough to be keyed and sorted in slices and merged; ties on time
  // fall back to the name, folders lead, ".." first. Names of printable
  // ASCII and accented Latin letters are keyed without the collator, one
  // other name among them (here an accent as a combining mark) puts every
  // name through it: all orders are the collator's.
  const std::vector<const char*> shape_sets[] = {
      {"Report %d.pdf", "ärger-%d.txt", "IMG_%06d.jpg", "notes_%d", "Zebra.%d.tar.gz", "Arger-%d.TXT", "Élan %d",
       "Straße %d", "strasse %d", "naïve.%d.ŒUVRE"},
      {"Report %d.pdf", "report-%d.PDF", "IMG_%06d.jpg", "notes_%d", "Zebra.%d.tar.gz", "a b~%d", "A_B-%d"},
      {"Report %d.pdf", "ärger-%d.txt", "Élan %d", "IMG_%06d.jpg", "nai\u0308ve-%d", "Arger-%d.TXT"},
  };
  for (const std::vector<const char*>& shapes : shape_sets) {
    SCOPED_TRACE(shapes[1]);
    std::vector<ListingEntry> entries;
    for (int i = 0; i < 30000; ++i) {
      char name[64];
      // 7919 shares no factor with 30000, so each number from 0 to 29999 turns up exactly once in
      // scrambled order. The largest product, about 238 million, fits in an int.
      std::snprintf(name, sizeof name, shapes[static_cast<std::size_t>(i) % shapes.size()], (i * 7919) % 30000);
      if (i % 1000 == 0)
        entries.push_back(folder(name, static_cast<std::uint64_t>(i % 3)));
      else
        entries.push_back(file(name, 0, static_cast<std::uint64_t>(i % 3)));
    }
    entries.push_back(folder(".."));

    std::vector<ListingView> views;
    for (const ListingEntry& e : entries) views.push_back(listing_view(e));
    // The same listing as a panel keeps it: rows seen one at a time.
    std::vector<FolderEntry> rows;
    // Times are scaled from seconds to nanoseconds, so both forms of the listing must lead to
    // equal positions.
    for (const ListingEntry& e : entries)
      rows.push_back(FolderEntry{
          .name = e.name, .is_dir = e.is_dir, .place = e.path, .size = e.size, .mtime_ns = e.mtime * 1'000'000'000});
    for (SortKey key : {SortKey::Name, SortKey::Extension, SortKey::Time}) {
      for (bool reverse : {false, true}) {
        ListingPositions whole = folder_listing_order("/data", std::span<const ListingView>(views), key, reverse, {});
        EXPECT_EQ(folder_listing_order("/data", std::span<const FolderEntry>(rows), key, reverse, {}), whole);
        // The first rows found without the whole sort are those of the sort.
        whole.resize(300);
        EXPECT_EQ(first_listing_rows("/data", views, key, reverse, 300), whole);
        EXPECT_EQ(first_listing_rows("/data", std::span<const FolderEntry>(rows), key, reverse, 300), whole);
        // The pairwise check below knows only time and name, so it cannot judge an order by
        // extension.
        if (key == SortKey::Extension) continue;

        std::vector<ListingEntry> sorted = entries;
        order_folder_listing("/data", sorted, key, reverse, {});
        ASSERT_EQ(sorted.size(), entries.size());
        EXPECT_EQ(sorted.front().name, "..");
        // Starts at 2 so that the first pair is rows 1 and 2, which leaves out the ".." in row 0.
        for (std::size_t i = 2; i < sorted.size(); ++i) {
          const ListingEntry& a = sorted[i - 1];
          const ListingEntry& b = sorted[i];
          ASSERT_TRUE(a.is_dir || !b.is_dir) << i;
          if (a.is_dir != b.is_dir) continue;
          int c = 0;
          if (key == SortKey::Time) c = a.mtime > b.mtime ? -1 : a.mtime < b.mtime ? 1 : 0;
          if (c == 0) {
            const int names = collation_key(a.name).compare(collation_key(b.name));
            c = names < 0 ? -1 : names > 0 ? 1 : 0;
          }
          // A reversed order turns ties on time as well, so the whole comparison is negated. Equal
          // is allowed because different names may have equal collation keys.
          ASSERT_LE(reverse ? -c : c, 0) << a.name << " before " << b.name;
        }
      }
    }
  }
}

TEST(ListingOrder, ApplyingAnOrderMovesEveryRecordOnce) {
  std::vector<std::string> items = {"a", "b", "c", "d", "e", "f"};
  // Each number says which old item comes to that place: place 0 takes item 3, "d". Read the other
  // way round, the list would give b, c, d, a, f, e. It holds a cycle of four and a swap, so
  // moving in place must handle several cycles.
  apply_listing_order(items, {3, 0, 1, 2, 5, 4});
  EXPECT_EQ(items, (std::vector<std::string>{"d", "a", "b", "c", "f", "e"}));
}

}  // namespace
}  // namespace quendral
