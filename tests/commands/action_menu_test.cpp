/*
 * Checks the action menu from the choice of actions to the dialog it opens, and the helpers that
 * name and collect the selected items. offered_actions works on SelectionFacts alone;
 * open_action_menu and the Shift+F10 key work on an App, whose active panel supplies the row under
 * the cursor, and leave their result in screens().modal. A test therefore fills the panel, sets
 * the cursor, triggers the menu and then reads the modal.
 */
#include "app/commands/commands_list.h"
#include "app/commands/panel_moves.h"
#include "app/shell/action_menu.h"
#include "app/shell/panel_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "app/commands/dialog_keys.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/dialogs/menu.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// A space follows each name, the last one too, so the expected strings end in a space.
std::string names(const std::vector<Action>& actions) {
  std::string out;
  for (Action a : actions) out += std::string(action_name(a)) + " ";
  return out;
}

TEST(ActionMenu, OffersWhatFitsInGroupOrder) {
  SelectionFacts folder_only;  // nothing selected, a plain folder
  EXPECT_EQ(names(offered_actions(folder_only)),
            "features settings new_folder replace search search_text ask "
            "same_dir swap_panels toggle_panels space_view compare_folders ");

  // The one file counts under files and again under pdfs; the second count is what brings in
  // searchable_pdf.
  SelectionFacts pdf;
  pdf.files = 1;
  pdf.pdfs = 1;
  pdf.cursor_only = true;
  EXPECT_EQ(names(offered_actions(pdf)),
            "open features settings view edit edit_here copy_path "
            "copy move rename delete new_folder properties compare_files replace attrs searchable_pdf "
            "make_checksums split_file scan_viruses pack search search_text ask space_view compare_folders ");

  // A list of branches is no folder on disk, so new_folder, replace and compare_folders give way
  // to new_branch.
  SelectionFacts branches;
  branches.place = PlaceClass::Branches;
  EXPECT_EQ(names(offered_actions(branches)), "features settings search search_text ask new_branch same_dir "
                                              "swap_panels toggle_panels ");
}

TEST(ActionMenu, NeverOffersDesktopOnlyOrMarkingActions) {
  // Two marked files, so that actions on marks would have a reason to appear.
  SelectionFacts many;
  many.files = 2;
  many.marked = 2;
  for (Action a : offered_actions(many)) {
    EXPECT_FALSE(is_desktop_only(a)) << action_name(a);
    EXPECT_NE(action_group(a), ActionGroup::Marking) << action_name(a);
  }
}

TEST(ActionMenu, OpensWithTitleGroupsAndKeys) {
  App app;
  Panel& panel = app.panels().active_panel();
  panel.path = "/data";
  panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = "/"});
  panel.entries.push_back(PanelEntry{.name = "notes.txt", .place = "/data/notes.txt"});
  // On the \"..\" row the menu speaks of the folder itself.
  panel.cursor = 0;
  open_action_menu(app);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  const auto& menu = *app.screens().modal->as<modal::Menu>();
  EXPECT_EQ(menu.title, "What to do with this folder");
  EXPECT_EQ(menu.feature, "action_menu");
  ASSERT_FALSE(menu.entries.empty());
  EXPECT_EQ(menu.entries.front().group, std::optional<std::string>("App"));

  // Opening again puts a new menu in the modal, so it is fetched afresh instead of read through
  // the earlier reference.
  panel.cursor = 1;
  open_action_menu(app);
  const auto& file_menu = *app.screens().modal->as<modal::Menu>();
  EXPECT_EQ(file_menu.title, "What to do with \"notes.txt\"");
  EXPECT_EQ(file_menu.entries.front().label, "Open");
  EXPECT_EQ(file_menu.entries.front().group, std::optional<std::string>("Moving"));
}

// Shift+F10 on a recording offers to transcribe its speech; chosen while
// transcription is off, it says so in a dialog of its own.
TEST(ActionMenu, ARecordingOffersItsTranscription) {
  App app;
  Result<KeyMap> keys = build_key_map(default_key_table());
  ASSERT_TRUE(keys.ok());
  // Shift+F10 and Enter arrive as key events here, so the key map has to be in place before the
  // first one is handled.
  app.looks().key_map = *keys;
  app.looks().config.search.whisper = false;
  Panel& panel = app.panels().active_panel();
  panel.path = "/data";
  panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = "/"});
  panel.entries.push_back(PanelEntry{.name = "notes.txt", .place = "/data/notes.txt"});
  panel.entries.push_back(PanelEntry{.name = "tone.WAV", .place = "/data/tone.WAV"});
  const KeyChord menu_key = *parse_key_chord("Shift+F10");
  // Gives the row among the visible ones, not the index into entries, because the menu's cursor,
  // set from it below, counts visible rows. Yields nullopt when no menu is open or the entry is
  // absent.
  auto transcribe_row = [&]() -> std::optional<std::size_t> {
    const auto* menu = app.screens().modal ? app.screens().modal->as<modal::Menu>() : nullptr;
    if (menu == nullptr) return std::nullopt;
    const std::vector<std::size_t> rows = menu->visible_rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (menu->entries[rows[i]].label == "Transcribe speech") return i;
    return std::nullopt;
  };

  panel.cursor = 1;
  handle_key_event(app, menu_key);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  EXPECT_FALSE(transcribe_row());
  app.screens().modal.reset();

  panel.cursor = 2;
  handle_key_event(app, menu_key);
  const std::optional<std::size_t> row = transcribe_row();
  ASSERT_TRUE(row);
  app.screens().modal->as<modal::Menu>()->cursor = *row;
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  // Enter has replaced the menu with a message, so the modal is looked up again.
  const auto* said = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->title, "Transcribe speech");
  EXPECT_TRUE(said->text.starts_with("Transcribe speech is off. ")) << said->text;
}

// Shift+F10 on an e-book that needs converting offers Convert e-book, and on
// an opening book or a DhtmlXQ record it offers to open its games: a Palm
// database and such records are told by their first bytes.
TEST(ActionMenu, EbooksOpeningBooksAndDhtmlxqRecordsOfferTheirEntries) {
  testing::ScratchDir scratch;
  // The length is given because the literal holds NUL bytes; without it the string would end up
  // empty.
  const std::string book_entry("\0\0\0\0\0\0\0\x01\x03\x1c\0\x01\0\0\0\0", 16);  // e2e4 from one position
  // A Palm database carries its type and creator at byte 60, after the 60 zero bytes written here.
  const auto palm_of = [](std::string_view type) {
    std::string head(60, '\0');
    head += type;
    return head;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool ebook;
    bool games;
  };
  // The two .pdb files differ in the bytes at 60 alone. firmware.bin is 32 bytes long, the same as
  // two book entries, so its length cannot tell it apart from a book. game.txt has a byte order
  // mark and spaces before its tag, and both must be skipped.
  const std::vector<Case> cases = {
      {"tale.MOBI", "", true, false},
      {"tale.fb2", "<FictionBook/>", true, false},
      {"tale.epub", "", false, false},  // read as it is, nothing to convert
      {"palm.pdb", palm_of("TEXtREAd"), true, false},
      {"symbols.pdb", palm_of("MSF 7.00"), false, false},
      {"openings.bin", book_entry + book_entry, false, true},
      {"firmware.bin", std::string(32, '\xff'), false, false},
      {"game.txt", "\xEF\xBB\xBF  [DhtmlXQ]\n[DhtmlXQ_movelist]7747[/DhtmlXQ_movelist]", false, true},
      {"notes.txt", "[Dhtml is no record]", false, false},
  };
  App app;
  Result<KeyMap> keys = build_key_map(default_key_table());
  ASSERT_TRUE(keys.ok());
  app.looks().key_map = *keys;
  Panel& panel = app.panels().active_panel();
  panel.path = scratch.path();
  panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = scratch.path().parent_path().native()});
  // The files are really written, since the menu reads their first bytes; a panel entry alone
  // would not do.
  for (const Case& c : cases) {
    testing::write_file(scratch / c.name, c.bytes);
    panel.entries.push_back(PanelEntry{.name = c.name, .place = (scratch / c.name).native()});
  }
  const KeyChord menu_key = *parse_key_chord("Shift+F10");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Row 0 is \"..\", so case i sits on row i + 1.
    panel.cursor = i + 1;
    handle_key_event(app, menu_key);
    const auto* menu = app.screens().modal ? app.screens().modal->as<modal::Menu>() : nullptr;
    ASSERT_NE(menu, nullptr) << cases[i].name;
    bool ebook = false, games = false;
    for (const modal::MenuEntry& e : menu->entries) {
      ebook = ebook || e.label == "Convert e-book";
      games = games || e.label == "Open games";
    }
    EXPECT_EQ(ebook, cases[i].ebook) << cases[i].name;
    EXPECT_EQ(games, cases[i].games) << cases[i].name;
    // Closes the menu so that the next key reaches the panel and the next round cannot pass on
    // this round's menu.
    app.screens().modal.reset();
  }
}

// One path is named in quotes by its last part, with control characters shown as ?; any other
// number of paths, zero included, is counted.
TEST(ItemNaming, NamesOneItemOrCountsThem) {
  EXPECT_EQ(items_label({"/a/report.pdf"}), "\"report.pdf\"");
  EXPECT_EQ(items_label({"/a/bad\nname"}), "\"bad?name\"");
  EXPECT_EQ(items_label({"/a/x", "/a/y", "/a/z"}), "3 items");
  EXPECT_EQ(items_label({}), "0 items");
  // U+0085 is two bytes in UTF-8 but becomes a single ?, so the text is walked by character, and é
  // stays whole.
  EXPECT_EQ(printable_text("a\x1b[31m\u0085b"), "a?[31m?b");
  EXPECT_EQ(printable_text("plain é"), "plain é");
  // A lone carriage return becomes a line break as well, and a CRLF pair becomes one, not two.
  EXPECT_EQ(replace_crlf("a\r\nb\rc\r\n"), "a\nb\rc\n");
}

TEST(ItemNaming, SelectionIsTheMarksElseTheCursor) {
  Panel panel;
  panel.entries = {PanelEntry{.name = "..", .is_dir = true, .place = "/"}, PanelEntry{.name = "a", .place = "/d/a"}, PanelEntry{.name = "b", .place = "/d/b"}};
  // The cursor starts on \"..\", which counts as no selection.
  EXPECT_TRUE(selected_paths(panel).empty());
  panel.cursor = 2;
  EXPECT_EQ(selected_paths(panel), (std::vector<std::filesystem::path>{"/d/b"}));
  toggle_mark(panel, 0);  // the ".." row is never marked
  toggle_mark(panel, 1);
  // The cursor is still on b, but one mark is enough to set it aside.
  EXPECT_EQ(selected_paths(panel), (std::vector<std::filesystem::path>{"/d/a"}));
  // Toggling the same row again takes its mark away.
  toggle_mark(panel, 1);
  EXPECT_TRUE(panel.marks.empty());
}

}  // namespace
}  // namespace quendral
