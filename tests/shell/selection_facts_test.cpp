/*
 * Checks how selection_facts turns a panel's marks, or the cursor's row when nothing is marked,
 * into counts and flags, and how single paths are classed by place. Panels are built in memory by
 * panel_of, so most rows name files that do not exist and are judged by name alone. Where the
 * answer depends on a neighbour on disk, the test makes that neighbour in a ScratchDir. The disk
 * image switch and the table of name tests are state outside the panel, so a test sets them before
 * it asks for the facts.
 */
#include "app/shell/selection_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/panel.h"
#include "tests/support/running_settings.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

struct Row {
  std::string name;
  bool folder = false;
};

// The ".." row goes in first, so cursor 0 is ".." and cursor 1 is the first of `rows`. Marks are
// full paths built the same way as `place`, which is what lets a mark match its entry; a name in
// `marked` need not be in `rows`.
Panel panel_of(const std::filesystem::path& folder, const std::vector<Row>& rows, std::size_t cursor,
               const std::vector<std::string>& marked = {}) {
  Panel panel;
  panel.path = folder;
  panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = folder.parent_path().string()});
  for (const auto& r : rows)
    panel.entries.push_back(PanelEntry{.name = r.name, .is_dir = r.folder, .place = (folder / r.name).string()});
  panel.cursor = cursor;
  for (const auto& m : marked) panel.marks.insert((folder / m).string());
  return panel;
}

TEST(SelectionFacts, CountsTheSelectionByName) {
  const std::filesystem::path home = "/home/u";
  {
    SelectionFacts f = selection_facts(panel_of(home, {{"a.pdf"}}, 0));
    EXPECT_EQ(f.files, 0u) << "the \"..\" row is no selection";
    EXPECT_EQ(f.folders, 0u);
    EXPECT_FALSE(f.cursor_only);
  }
  {
    // The marks decide, not the cursor: c.txt is listed but unmarked and stays out, so 1 folder
    // and 2 files make up the 3 marked.
    SelectionFacts f =
        selection_facts(panel_of(home, {{"docs", true}, {"a.pdf"}, {"b.pdf"}, {"c.txt"}}, 1, {"docs", "a.pdf", "b.pdf"}));
    EXPECT_EQ(f.folders, 1u);
    EXPECT_EQ(f.files, 2u);
    EXPECT_EQ(f.pdfs, 2u);
    EXPECT_EQ(f.marked, 3u);
    EXPECT_FALSE(f.cursor_only);
  }
  {
    // With no marks the row under the cursor is the selection, and the upper-case extension still
    // counts as a PDF.
    SelectionFacts f = selection_facts(panel_of(home, {{"Report.PDF"}}, 1));
    EXPECT_EQ(f.pdfs, 1u);
    EXPECT_TRUE(f.cursor_only);
  }
  {
    // The last extension of the second name is only .json, so the longer ending has to be
    // recognised for the count to reach 2.
    SelectionFacts f = selection_facts(panel_of(home, {{"model.GGUF"}, {"x.safetensors.index.json"}}, 1, {"model.GGUF", "x.safetensors.index.json"}));
    EXPECT_EQ(f.models, 2u);
  }
  {
    // A marked entry that is not listed: the selection is empty, not the cursor's row.
    SelectionFacts f = selection_facts(panel_of(home, {{"a.pdf"}}, 1, {"gone.pdf"}));
    EXPECT_EQ(f.files, 0u);
    // `marked` counts the marks themselves, while `files` counts listed entries, so the two may
    // differ.
    EXPECT_EQ(f.marked, 1u);
  }
}

TEST(SelectionFacts, DiskImagesFollowTheSwitchAndALayoutIsAnImage) {
  testing::ScratchDir dir;
  std::filesystem::create_directories(dir / "img");
  { std::ofstream(dir / "img/oci-layout") << "{}"; }
  { std::ofstream(dir / "img/index.json") << "{}"; }
  testing::ScopedRunningSettings settings;
  // The switch takes effect when selection_facts is called, so `closed` has to be computed before
  // the switch is turned on for `open`.
  settings.disk_images(false);
  SelectionFacts closed = selection_facts(panel_of(dir.path(), {{"disk.iso"}}, 1));
  settings.disk_images(true);
  SelectionFacts open = selection_facts(panel_of(dir.path(), {{"disk.iso"}}, 1));
  EXPECT_EQ(closed.closed_disk_images, 1u);
  EXPECT_EQ(closed.archives, 0u);
  EXPECT_EQ(open.archives, 1u) << "with the switch on a disk image opens like an archive";
  EXPECT_EQ(open.closed_disk_images, 0u);
  EXPECT_EQ(selection_facts(panel_of(dir / "img", {{"index.json"}}, 1)).oci_layouts, 1u);
  EXPECT_EQ(selection_facts(panel_of(dir.path(), {{"index.json"}}, 1)).oci_layouts, 0u) << "no oci-layout beside it";
}

TEST(SelectionFacts, ABlobOfAModelStoreIsAModelWhateverItsName) {
  testing::ScratchDir dir;
  std::filesystem::create_directories(dir / "store/blobs");
  std::filesystem::create_directories(dir / "store/manifests");
  std::filesystem::create_directories(dir / "other/blobs");
  // The blob itself is never created: the folder named blobs with manifests/ next to it is enough
  // to make the row a model.
  EXPECT_EQ(selection_facts(panel_of(dir / "store/blobs", {{"sha256-1234"}}, 1)).models, 1u);
  EXPECT_EQ(selection_facts(panel_of(dir / "other/blobs", {{"sha256-1234"}}, 1)).models, 0u)
      << "without manifests/ beside it, a blob is just a file";
}

// Which plain folder is worth a search for models: one of 1 GiB or more,
// the top of the file system or a mount point; never a system folder.
TEST(SelectionFacts, AModelSearchIsWorthItAtTheTopBigFoldersAndNoSystemFolder) {
  // With no rows the cursor stands on "..", and the folder the panel shows is judged instead.
  EXPECT_TRUE(selection_facts(panel_of("/", {}, 0)).model_place);
  EXPECT_FALSE(selection_facts(panel_of("/proc", {}, 0)).model_place);
  Panel folder = panel_of("/srv/data", {{"weights", true}}, 1);
  EXPECT_FALSE(selection_facts(folder).model_place);
  // Sizes are looked up by the entry's full path. 1 << 30 is 1,073,741,824 bytes, exactly 1 GiB,
  // so the limit itself counts; before this line no size is known and the answer is false.
  folder.folder_sizes["/srv/data/weights"] = 1ull << 30;
  EXPECT_TRUE(selection_facts(folder).model_place);
}

TEST(SelectionFacts, GameRecordsAndConvertibleDocumentsByTheExtractorChoice) {
  struct Case {
    const char* name;
    std::uint64_t readable;
    std::uint64_t convertible;
  };
  const std::filesystem::path home = "/home/u";
  // A .gz ending alone proves nothing: games.PGN.GZ is readable for the ending beneath it,
  // notes.txt.gz is not.
  for (const Case& c : std::vector<Case>{{"games.PGN.GZ", 1, 0},
                                         {"go.sgf", 1, 0},
                                         {"start.fen", 1, 0},
                                         {"deal.pbn", 1, 0},
                                         {"notes.txt.gz", 0, 0},
                                         {"letter.DOC", 0, 1},
                                         {"deck.ppt", 0, 1},
                                         {"figure.eps", 0, 1},
                                         {"paper.ps", 0, 1},
                                         {"report.docx", 0, 0},
                                         {"scan.pdf", 0, 0},
                                         {"book.bin", 0, 0}}) {
    SelectionFacts f = selection_facts(panel_of(home, {{c.name}}, 1));
    EXPECT_EQ(f.readable, c.readable) << c.name;
    EXPECT_EQ(f.convertible, c.convertible) << c.name;
  }
  SelectionFacts marked =
      selection_facts(panel_of(home, {{"a.pgn"}, {"b.kif"}, {"c.odg"}, {"d.txt"}}, 1, {"a.pgn", "b.kif", "c.odg", "d.txt"}));
  EXPECT_EQ(marked.readable, 2u);
  EXPECT_EQ(marked.convertible, 1u);

  // An opening book counts only when it alone is selected, through its own test.
  SelectionNameTests& tests = selection_name_tests();
  // The table is reached by reference and outlives this test, so the old function is kept and put
  // back at the end. The checks in between are EXPECTs, which do not return early and skip that
  // step.
  auto* was = tests.is_game_record;
  tests.is_game_record = [](const std::filesystem::path& p) { return p.extension() == ".bin"; };
  EXPECT_EQ(selection_facts(panel_of(home, {{"book.bin"}}, 1)).readable, 1u);
  // The replaced test would accept both files, yet two selected books give 0.
  EXPECT_EQ(selection_facts(panel_of(home, {{"book.bin"}, {"x.bin"}}, 1, {"book.bin", "x.bin"})).readable, 0u);
  tests.is_game_record = was;
}

TEST(SelectionFacts, PlaceKindsAndUserPlaces) {
  struct Case {
    const char* folder;
    PlaceClass place;
  };
  // Only the @branches folder itself is Branches; a path inside one of its branches is History.
  for (const Case& c : std::vector<Case>{{"/srv/repo/@branches", PlaceClass::Branches},
                                         {"/srv/repo/@branches/main/src", PlaceClass::History},
                                         {"/srv/repo/@history/abc", PlaceClass::History},
                                         {"/srv/repo/src", PlaceClass::Plain}})
    EXPECT_EQ(place_kind_of(c.folder), c.place) << c.folder;

  const std::optional<std::filesystem::path> home = std::filesystem::path("/srv/people/u");
  // The home lies outside /home here, so both kinds of user place are tried. "/homeless" shares
  // its first letters with "/home" but is another folder, so a plain prefix comparison would fail.
  EXPECT_TRUE(is_outside_user_places("/usr/local", home));
  EXPECT_TRUE(is_outside_user_places("/homeless", home));
  EXPECT_FALSE(is_outside_user_places("/home/other", home));
  EXPECT_FALSE(is_outside_user_places("/srv/people/u/src", home));
  EXPECT_FALSE(is_outside_user_places("/media/usb", home));
}

}  // namespace
}  // namespace quendral
