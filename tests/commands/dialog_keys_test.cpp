/*
 * Drives the dialogs by sending keys through route_dialog_key and then looking at the screen that
 * is open, the status line and the disk. A file operation accepted in a dialog goes to a recording
 * runner, so the tests read its kind and target from a list while no file is copied, moved or
 * deleted. The one modal slot is the shared state: a key may change, replace or empty it, so the
 * tests look into it again after sending keys. The panels' entries are mostly set by hand, without
 * a listing.
 */
#include "app/commands/dialog_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/commands/commands_list.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/dispatch.h"
#include "app/dialogs/confirmation.h"
#include "app/commands/job_results.h"
#include "app/commands/file_op_prompts.h"
#include "app/commands/items_label.h"
#include "app/dialogs/prompt.h"
#include "commands_fixture.h"
#include "core/i18n/tr.h"
#include "core/platform/state_file.h"
#include "core/text/control_pictures.h"
#include "tests/support/scratch.h"
#include "app/dialogs/menu.h"
#include "app/editor/editor_screen.h"
#include "app/viewer/viewer_screen.h"
#include "app/guide/guide_screen.h"
#include "app/help/features_overlay.h"
#include "app/help/keys_help.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/virus_scan/virus_results_dialog.h"

namespace quendral::testing_commands {
namespace {

// The flags come in the order Ctrl, Alt, Shift, so typed(U'y', false, false, true) is Shift+Y.
KeyChord typed(char32_t c, bool ctrl = false, bool alt = false, bool shift = false) {
  return KeyChord{ChordKey::ch(c), ctrl, alt, shift};
}
KeyChord named_key(ChordKey::Kind k, bool shift = false) { return KeyChord{ChordKey::named(k), false, false, shift}; }

// Records the operations that would start instead of running them.
class DialogTest : public CommandsTest {
 protected:
  // The base class is built before `started`, so the runner may only be called once construction
  // is over; until then the lambda just holds `this`. The designated fields have to keep the order
  // in which AppServices declares them.
  DialogTest()
      : CommandsTest(AppServices{.file_op_runner = [this](Sender<FileOpEvent>, FileOpRequest req) {
          started.push_back(std::move(req));
        }, .file_kind_views = nullptr, .follow_config = {}, .engine_test = {}, .calendar_now = {}}) {}
  // The base comes first because it sets up the folders. With jobs run inline, a request is
  // already in `started` when route_dialog_key returns, so no test has to wait. F1 and F10 are
  // bound here because the tests press them as the help and quit keys.
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
    app.looks().key_map[KeyChord{ChordKey::f(1)}] = Action::Help;
    app.looks().key_map[KeyChord{ChordKey::f(10)}] = Action::Quit;
  }
  // Gives null when no screen is open or when it is not a prompt. Ask again after each key, since
  // a key can close the prompt the pointer leads to.
  modal::Prompt* prompt() { return app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr; }
  // Sends one key for each byte, so it suits ASCII only: a two-byte UTF-8 letter would arrive as
  // two characters. Other text goes in through answer().
  void type(std::string_view text) {
    for (char c : text) route_dialog_key(app, typed(static_cast<unsigned char>(c)));
  }
  // Answers the open prompt with `text`, as typing it and Enter would.
  void answer(const std::string& text) {
    // A failed ASSERT leaves this helper but not the test that called it, so the checks after the
    // call still run.
    ASSERT_NE(prompt(), nullptr);
    prompt()->field = text;
    route_dialog_key(app, named_key(ChordKey::Kind::Enter));
  }
  // Requests pile up over a whole test; a test that counts them for each case clears the list
  // itself.
  std::vector<FileOpRequest> started;
};

// AltGr comes in as Ctrl and Alt together, so with both held a sign such as '@' counts as typed,
// while a letter or digit is taken for a shortcut. Ctrl or Alt alone gives no character.
TEST(TypedCharacter, FollowsShiftCtrlAndAltGr) {
  struct Case {
    KeyChord key;
    std::optional<char32_t> want;
  };
  const Case cases[] = {
      {typed(U'y'), U'y'},
      {typed(U'y', false, false, true), U'Y'},
      {typed(U'y', true), std::nullopt},
      {typed(U'y', false, true), std::nullopt},
      {typed(U'@', true, true), U'@'},  // AltGr
      {typed(U'q', true, true), std::nullopt},
      {typed(U'7', true, true), std::nullopt},
      {named_key(ChordKey::Kind::Enter), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(typed_character(c.key), c.want);
}

TEST_F(DialogTest, ConfirmationAnswersByKey) {
  struct Case {
    KeyChord key;
    bool stays;
    bool runs;
  };
  // Ctrl+Y and a plain x are no answers: the dialog stays and nothing starts. Enter counts as yes.
  const Case cases[] = {
      {named_key(ChordKey::Kind::Esc), false, false}, {KeyChord{ChordKey::f(10)}, false, false},
      {typed(U'n', false, false, true), false, false}, {typed(U'y', false, false, true), false, true},
      {named_key(ChordKey::Kind::Enter), false, true}, {typed(U'y', true), true, false},
      {typed(U'x'), true, false},
  };
  for (const Case& c : cases) {
    started.clear();
    // The recording runner sends no events, so nothing finishes the job of the case before; it is
    // dropped before the next confirmation.
    app.jobs().drop_writing();
    // The last argument is false for the bin, which gives the Trash kind below; with true the
    // dialog asks about deleting for good.
    confirm_delete_dialog(app, {root / "left" / "a"}, false);
    route_dialog_key(app, c.key);
    EXPECT_EQ(app.screens().modal.has_value(), c.stays);
    ASSERT_EQ(started.size(), c.runs ? 1u : 0u);
    if (c.runs) {
      EXPECT_EQ(started[0].kind, FileJobKind::Trash);
    }
  }
}

TEST_F(DialogTest, HelpOpensTheOverlayAndEscBringsTheDialogBack) {
  confirm_delete_dialog(app, {root / "left" / "a"}, true);
  route_dialog_key(app, KeyChord{ChordKey::f(1)});
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Features>());
  const FeaturesView& shown = app.screens().modal->as<modal::Features>()->view;
  ASSERT_FALSE(shown.shown.empty());
  EXPECT_EQ(shown.shown.front().id, "delete");  // the dialog's own feature first
  // The filter starts out holding the feature's title, which is what brings that feature to the
  // front.
  EXPECT_EQ(shown.filter, shown.shown.front().title);
  route_dialog_key(app, named_key(ChordKey::Kind::Esc));
  ASSERT_TRUE(app.screens().modal);
  auto* back = app.screens().modal->as<modal::Confirmation>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->yes_verb, "Delete");  // deleting for good, not moving to the bin

  // Tab goes on to the keys help, and the dialog does not come back.
  route_dialog_key(app, KeyChord{ChordKey::f(1)});
  route_dialog_key(app, named_key(ChordKey::Kind::Tab));
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::KeysHelp>());
  route_dialog_key(app, typed(U'x'));
  // A confirmation kept behind the help would be open again now, as the editor is in the next
  // test.
  EXPECT_FALSE(app.screens().modal);
}

// Over the editor or the viewer, going on from the overlay to the keys help
// (and on again) keeps the view waiting behind: every way back out of the
// help brings it back, the editor with its unsaved text.
TEST_F(DialogTest, TabFromTheOverlayKeepsTheEditorAndTheViewerBehind) {
  touch(root / "left" / "notes.txt", "one\n");
  // From a help with nothing behind it, Shift+G opens the first-run guide; here g has to lead back
  // to the editor like the other keys.
  const KeyChord leaves[] = {named_key(ChordKey::Kind::Esc), KeyChord{ChordKey::f(1)}, typed(U'x'), typed(U'g'),
                             KeyChord{ChordKey::f(10)}};
  for (const KeyChord& leave : leaves) {
    SCOPED_TRACE(static_cast<int>(leave.key.code));
    // The file is opened anew in each round and never saved, so it still holds "one". Typing "ab"
    // at its start gives "abone" each time; a save on the way would show up as "ababone" in the
    // next round.
    ASSERT_TRUE(open_editor_screen(app, root / "left" / "notes.txt"));
    type("ab");
    route_dialog_key(app, KeyChord{ChordKey::f(1)});
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Features>());
    route_dialog_key(app, named_key(ChordKey::Kind::Tab));
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::KeysHelp>());
    EXPECT_TRUE((*app.screens().modal)->covers_frame());  // the editor still shows behind it
    // Tab goes on to the overlay and back to the help, the editor still behind.
    route_dialog_key(app, named_key(ChordKey::Kind::Tab));
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Features>());
    route_dialog_key(app, named_key(ChordKey::Kind::Tab));
    route_dialog_key(app, leave);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::EditorScreen>());
    const Editor& editor = app.screens().modal->as<modal::EditorScreen>()->editor;
    EXPECT_EQ(editor.buffer.lines()[0], "abone");
    EXPECT_TRUE(editor.buffer.modified());
    app.screens().modal.reset();
  }

  ASSERT_TRUE(open_viewer_screen(app, root / "left" / "notes.txt"));
  route_dialog_key(app, KeyChord{ChordKey::f(1)});
  route_dialog_key(app, named_key(ChordKey::Kind::Tab));
  route_dialog_key(app, named_key(ChordKey::Kind::Esc));
  EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>());
}

// The overlay's own keys: typing narrows, Backspace widens again, the
// cursor stays on the list, and other keys leave it as it is.
TEST_F(DialogTest, FeaturesOverlayFiltersAndMovesWithinItsResults) {
  // An empty feature and no screen to return to: the overlay lists everything, and closing it
  // leaves no dialog open.
  open_features_overlay(app, "", nullptr);
  // Looks the view up at each use, so no reference into the modal slot is kept from one key to the
  // next.
  auto view = [&]() -> const FeaturesView& { return app.screens().modal->as<modal::Features>()->view; };
  const std::size_t all = view().shown.size();
  ASSERT_GT(all, 10u);

  route_dialog_key(app, named_key(ChordKey::Kind::PageUp));
  EXPECT_EQ(view().selected, 0u);
  route_dialog_key(app, named_key(ChordKey::Kind::PageDown));
  route_dialog_key(app, named_key(ChordKey::Kind::Down));
  // PageUp at the top stays at 0, then a page of 5 and a single step give 6.
  EXPECT_EQ(view().selected, 6u);
  // Forty more pages are 200 rows, enough to run past the end, where the cursor has to stop on the
  // last row and not wrap.
  for (int i = 0; i < 40; ++i) route_dialog_key(app, named_key(ChordKey::Kind::PageDown));
  EXPECT_EQ(view().selected, all - 1);

  type("checksum");
  EXPECT_EQ(view().filter, "checksum");
  // The cursor was on the last row of the full list; a new filter puts it back on top, or it could
  // point past the shorter result.
  EXPECT_EQ(view().selected, 0u);
  ASSERT_FALSE(view().shown.empty());
  EXPECT_LT(view().shown.size(), all);
  route_dialog_key(app, named_key(ChordKey::Kind::Left));  // no character: nothing
  EXPECT_EQ(view().filter, "checksum");
  // One Backspace for each of the eight letters of "checksum".
  for (int i = 0; i < 8; ++i) route_dialog_key(app, named_key(ChordKey::Kind::Backspace));
  EXPECT_EQ(view().filter, "");
  EXPECT_EQ(view().shown.size(), all);
  route_dialog_key(app, named_key(ChordKey::Kind::Backspace));  // empty query: stays
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Features>());

  route_dialog_key(app, KeyChord{ChordKey::f(10)});  // the quit key closes it
  EXPECT_FALSE(app.screens().modal);
  EXPECT_FALSE(app.session().quit_requested);
}

TEST_F(DialogTest, KeysHelpScrollsWithoutGoingBelowZero) {
  app.screens().modal.emplace(modal::KeysHelp{3});
  route_dialog_key(app, named_key(ChordKey::Kind::PageUp));
  // A page is 10 lines, so going up from 3 would give -7 without the stop at 0. From there a page
  // and a line make 11.
  EXPECT_EQ(app.screens().modal->as<modal::KeysHelp>()->scroll, 0);
  route_dialog_key(app, named_key(ChordKey::Kind::PageDown));
  route_dialog_key(app, named_key(ChordKey::Kind::Down));
  EXPECT_EQ(app.screens().modal->as<modal::KeysHelp>()->scroll, 11);
  route_dialog_key(app, typed(U'g', false, false, true));
  EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::FirstRunGuide>());
}

TEST_F(DialogTest, FirstRunGuideTakesItsKeysAndTheQuitKeyClosesIt) {
  // The guide stands in front of the panels at the first start: its keys
  // turn its pages, and the quit key closes it (and nothing else).
  testing::ScratchDir home;
  testing::ScopedEnv env;
  // The guide writes settings and state under the home folder, so it is pointed at a scratch one
  // before the guide opens.
  env.only_home(home.path().string());
  app.screens().modal.emplace(modal::FirstRunGuide{});
  route_dialog_key(app, named_key(ChordKey::Kind::Enter));
  route_dialog_key(app, named_key(ChordKey::Kind::Down));
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::FirstRunGuide>());
  // Enter turned page 0 to page 1, and Down then moved the selection on that page, not the page
  // itself.
  EXPECT_EQ(app.screens().modal->as<modal::FirstRunGuide>()->guide.page, 1u);
  EXPECT_EQ(app.screens().modal->as<modal::FirstRunGuide>()->guide.selected, 1u);
  route_dialog_key(app, KeyChord{ChordKey::f(10)});
  EXPECT_FALSE(app.screens().modal);
  EXPECT_FALSE(app.session().quit_requested);
}

TEST_F(DialogTest, PromptEditsOnlyAtItsEnd) {
  new_folder_command(app);
  type("abc");
  route_dialog_key(app, named_key(ChordKey::Kind::Left));
  route_dialog_key(app, named_key(ChordKey::Kind::Delete));
  // The field has no cursor to move: Left does nothing, and Delete finds nothing after the end of
  // the text. Backspace takes the last character.
  EXPECT_EQ(prompt()->field, "abc");
  route_dialog_key(app, named_key(ChordKey::Kind::Backspace));
  EXPECT_EQ(prompt()->field, "ab");
  route_dialog_key(app, typed(U'u', true, false, true));  // Ctrl+Shift+U is not Ctrl+U
  EXPECT_EQ(prompt()->field, "ab");
  route_dialog_key(app, typed(U'u', true));
  EXPECT_EQ(prompt()->field, "");
  route_dialog_key(app, named_key(ChordKey::Kind::Backspace));
  EXPECT_EQ(prompt()->field, "");
  route_dialog_key(app, named_key(ChordKey::Kind::Tab));  // not a pack prompt
  EXPECT_EQ(prompt()->field, "");
  route_dialog_key(app, KeyChord{ChordKey::f(10)});  // quit closes, never quits
  EXPECT_FALSE(app.screens().modal);
  EXPECT_FALSE(app.session().quit_requested);
  EXPECT_TRUE(started.empty());
}

TEST_F(DialogTest, PackPromptTabCyclesTheFormats) {
  app.panels()[0].entries = {file(root / "left", "report.txt")};
  pack_command(app);
  // Ctrl+U empties the name the prompt offers, so the path typed next stands alone.
  route_dialog_key(app, typed(U'u', true));
  type("/x/report.zip");
  route_dialog_key(app, named_key(ChordKey::Kind::Tab));
  EXPECT_EQ(prompt()->field, "/x/report.7z");
  EXPECT_EQ(app.input().status_line, "7z: smallest, a password can hide the names too");
  route_dialog_key(app, named_key(ChordKey::Kind::Tab, true));
  route_dialog_key(app, named_key(ChordKey::Kind::Tab, true));
  // Shift+Tab goes backwards: from 7z to zip, the first format, and from there round to tar.zst,
  // the last.
  EXPECT_EQ(prompt()->field, "/x/report.tar.zst");
  // The double ending ".tar.gz" is replaced as one piece. A name without a known ending gets the
  // first format going forward and the last going back.
  EXPECT_EQ(next_pack_ending("/x/report.tar.gz", false), "/x/report.tar.bz2");
  EXPECT_EQ(next_pack_ending("/x/report", false), "/x/report.zip");
  EXPECT_EQ(next_pack_ending("/x/report", true), "/x/report.tar.zst");
}

TEST_F(DialogTest, PackAndExtractPromptsNameTheItemUnderTheCursor) {
  auto l = root / "left";
  app.panels()[0].entries = {file(l, "notes.txt"), file(l, "photos.tar.gz")};
  app.panels()[0].cursor = 0;
  pack_command(app);
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->title, "Pack \"notes.txt\"");
  app.screens().modal.reset();
  // With nothing marked, the title follows the cursor, which now points at the second entry.
  app.panels()[0].cursor = 1;
  extract_command(app);
  ASSERT_NE(prompt(), nullptr);
  EXPECT_EQ(prompt()->title, "Extract \"photos.tar.gz\"");
}

TEST_F(DialogTest, UnchangedRenameRenamesNothing) {
  auto l = root / "left";
  // A real name with a trailing space: trimming the field must not turn an
  // untouched Enter into a rename to "notes".
  for (std::string name : {"notes ", "notes", " lead"}) {
    started.clear();
    app.panels()[0].entries = {file(l, name)};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Rename);
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->field, name);
    route_dialog_key(app, named_key(ChordKey::Kind::Enter));
    EXPECT_FALSE(app.screens().modal);
    EXPECT_TRUE(started.empty()) << "'" << name << "'";
  }
  // Spaces typed around an untouched name change nothing either.
  app.panels()[0].entries = {file(l, "notes")};
  run_action(app, Action::Rename);
  answer("  notes  ");
  EXPECT_TRUE(started.empty());

  run_action(app, Action::Rename);
  answer("notes.md");
  // The unchanged renames above added nothing after the last clear, so this one request comes from
  // the new name.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].kind, FileJobKind::Rename);
  EXPECT_EQ(started[0].target, l / "notes.md");
}

// A name that is not UTF-8 shows with U+FFFD in the field: what the user
// leaves alone keeps its bytes, and the cursor goes to the new name.
TEST_F(DialogTest, ARenameKeepsTheBytesOfANameThatIsNotUtf8WhereTheyWereLeftAlone) {
  auto l = root / "left";
  struct Case {
    std::string typed;
    std::string made;
  };
  // The byte E9 is not valid UTF-8 here and shows as U+FFFD, three bytes in the field. Where that
  // sign is in a part left alone, at the start or at the end of the name, E9 comes back. In the
  // last case the first sign is the old one and becomes E9, while the second was added by the user
  // and stays U+FFFD.
  const Case cases[] = {
      {"caf\xEF\xBF\xBD-old.txt", "caf\xe9-old.txt"},
      {"caf\xEF\xBF\xBD.md", "caf\xe9.md"},
      {"le caf\xEF\xBF\xBD.txt", "le caf\xe9.txt"},
      {"cafe.txt", "cafe.txt"},  // the U+FFFD typed over
      {"caf\xEF\xBF\xBD\xEF\xBF\xBD.txt", "caf\xe9\xEF\xBF\xBD.txt"},
  };
  for (const Case& c : cases) {
    started.clear();
    app.panels()[0].entries = {file(l, "caf\xe9.txt")};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Rename);
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->field, "caf\xEF\xBF\xBD.txt");
    answer(c.typed);
    ASSERT_EQ(started.size(), 1u) << c.made;
    EXPECT_EQ(started[0].target, l / c.made);
    // The name to select carries the real bytes as well, or it would not match the renamed entry
    // in the panel.
    EXPECT_EQ(app.jobs().find<FileOperationJob>()->info.select_name, c.made);
    app.jobs().drop_writing();
  }
}

TEST(RenameRebuild, UntouchedControlCharactersKeepTheirRealValue) {
  std::string old_name = "a\nb.txt";
  // A newline, 0x0A, is shown as the visible sign U+240A.
  std::string shown = control_pictures(old_name);
  EXPECT_EQ(shown, "a\u240Ab.txt");
  EXPECT_EQ(rebuild_renamed(old_name, shown, "a\u240Ab.md"), "a\nb.md");
  EXPECT_EQ(rebuild_renamed("x\ty", control_pictures("x\ty"), "z"), "z");
}

TEST_F(DialogTest, MarkGroupMatchesFilesByPatternIgnoringCase) {
  auto l = root / "left";
  // The folder "pics.png" fits one of the patterns used below and yet must stay unmarked, as must
  // "..".
  app.panels()[0].entries = {up(l), dir(l, "pics.png"), file(l, "photo.jpg", 5), file(l, "Icon.PNG", 7),
                           file(l, "a", 1), file(l, "notes.txt", 2)};
  run_action(app, Action::MarkGroup);
  ASSERT_TRUE(prompt());
  EXPECT_EQ(prompt()->field, "*");
  route_dialog_key(app, typed(U'u', true));
  type("*.JPG, *.png");
  route_dialog_key(app, named_key(ChordKey::Kind::Enter));
  // A reference to the panel's own set, so the later checks see the marks as they are by then.
  const auto& marks = app.panels()[0].marks;
  EXPECT_EQ(marks, (std::set<std::string>{(l / "photo.jpg").string(), (l / "Icon.PNG").string()}));
  // photo.jpg with 5 and Icon.PNG with 7.
  EXPECT_EQ(app.panels()[0].marked_size, 12u);

  run_action(app, Action::MarkGroup);
  answer("?");
  // A single "?" fits names of one character, and the new mark joins the earlier ones: 12 + 1 =
  // 13.
  EXPECT_TRUE(marks.count((l / "a").string()));
  run_action(app, Action::UnmarkGroup);
  answer("*.jpg");
  EXPECT_FALSE(marks.count((l / "photo.jpg").string()));
  // Taking photo.jpg out of the 13 leaves 8, so the size follows the marks both ways.
  EXPECT_EQ(app.panels()[0].marked_size, 8u);
}

TEST_F(DialogTest, MoveOfOneItemSelectsItsNewName) {
  auto l = root / "left";
  Panel& panel = app.panels()[0];
  panel.entries = {file(l, "a"), file(l, "b")};
  move_command(app);
  answer("  renamed ");
  ASSERT_EQ(started.size(), 1u);
  // The spaces around the answer are trimmed, and a bare name is placed in the panel's own folder.
  EXPECT_EQ(started[0].target, l / "renamed");
  EXPECT_EQ(app.jobs().find<FileOperationJob>()->info.select_name, "renamed");
  app.jobs().drop_writing();
  panel.marks = {(l / "a").string(), (l / "b").string()};
  move_command(app);
  answer("renamed");
  // With two marked items the answer cannot be the new name of one of them, so there is no name to
  // select.
  EXPECT_FALSE(app.jobs().find<FileOperationJob>()->info.select_name);
  app.jobs().drop_writing();
  panel.marks.clear();
  copy_command(app);
  answer("   ");
  // Two is the count from the moves above, as the list was not cleared in between.
  EXPECT_EQ(started.size(), 2u);  // a blank answer starts nothing
}

// The other panel in a folder whose name is not UTF-8: the field shows it
// with U+FFFD, and the answer left as it was goes to that very folder.
TEST_F(DialogTest, AnOfferedFolderWhoseNameIsNotUtf8IsTakenAsItIs) {
  auto l = root / "left";
  // The literal is split because b, a and d are hex digits, too: in one piece the escape would run
  // on as \xffbad. The offered text below is split for the same reason.
  const std::filesystem::path odd = root / "dst\xff" "bad";
  app.panels()[0].entries = {file(l, "a")};
  app.panels()[1].path = odd;
  copy_command(app);
  answer((root / "dst\xef\xbf\xbd" "bad").string());
  ASSERT_EQ(started.size(), 1u);
  // The answer equals the text that was offered, so the target is the real path with its byte FF
  // and not the path spelled with U+FFFD.
  EXPECT_EQ(started[0].target, odd);
  app.jobs().drop_writing();
  // A text the user changed is taken as typed.
  move_command(app);
  answer((root / "elsewhere").string());
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].target, root / "elsewhere");
}

TEST_F(DialogTest, DeleteAsksOrStartsAtOnce) {
  auto l = root / "left";
  app.panels()[0].entries = {up(l), file(l, "a")};
  run_action(app, Action::Delete);  // on ".."
  EXPECT_FALSE(app.screens().modal);
  app.panels()[0].cursor = 1;
  run_action(app, Action::DeleteForever);
  ASSERT_TRUE(app.screens().modal);
  auto* ask = app.screens().modal->as<modal::Confirmation>();
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->title, "Delete");
  EXPECT_EQ(ask->text, "Permanently delete \"a\"? This cannot be undone.");
  app.screens().modal.reset();

  // With the question switched off, Delete goes straight to the bin. The count of one below also
  // shows that Delete on ".." and the unanswered question started nothing.
  app.looks().config.confirm_delete = false;
  run_action(app, Action::Delete);
  EXPECT_FALSE(app.screens().modal);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].kind, FileJobKind::Trash);
}

TEST_F(DialogTest, FeaturesOverlayFiltersMovesAndReturns) {
  // Context help opens on the dialog's own feature.
  confirm_delete_dialog(app, {root / "left" / "a"}, false);
  route_dialog_key(app, KeyChord{ChordKey::f(1)});
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Features>());
  // The pointer leads into the open screen and is fetched again after keys that may have changed
  // it.
  const FeaturesView* view = &app.screens().modal->as<modal::Features>()->view;
  EXPECT_EQ(view->filter, tr("feature.delete.title"));
  ASSERT_FALSE(view->shown.empty());
  EXPECT_EQ(view->shown.front().id, "delete");

  // Typing searches afresh in place of the dialog's title, Backspace widens
  // again; both put the selection on top.
  route_dialog_key(app, named_key(ChordKey::Kind::Down));
  view = &app.screens().modal->as<modal::Features>()->view;
  std::size_t before = view->shown.size();
  // The title may match a single feature; then there is no second row and Down leaves the
  // selection at 0.
  EXPECT_EQ(view->selected, std::min<std::size_t>(1, before - 1));
  type("zzqx");
  view = &app.screens().modal->as<modal::Features>()->view;
  // The first typed character drops the dialog's title from the filter; otherwise this would read
  // as the title followed by "zzqx".
  EXPECT_EQ(view->filter, "zzqx");
  EXPECT_TRUE(view->shown.empty());
  route_dialog_key(app, named_key(ChordKey::Kind::Down));  // nothing to move to
  // The index is unsigned, so "last row" worked out as size minus one would wrap round to a huge
  // number on an empty list.
  EXPECT_EQ(app.screens().modal->as<modal::Features>()->view.selected, 0u);
  for (int i = 0; i < 4; ++i) route_dialog_key(app, named_key(ChordKey::Kind::Backspace));
  view = &app.screens().modal->as<modal::Features>()->view;
  EXPECT_EQ(view->filter, "");
  EXPECT_GT(view->shown.size(), before);
  EXPECT_EQ(view->selected, 0u);

  // Keys without a character leave it as it is; the help key closes it.
  route_dialog_key(app, named_key(ChordKey::Kind::Home));
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Features>());
  route_dialog_key(app, KeyChord{ChordKey::f(1)});
  // The help key closes the overlay the way Esc does, and the confirmation it was opened from
  // comes back.
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Confirmation>());

  // Opened by its action it lists every feature and has nothing to return to.
  app.screens().modal.reset();
  app.looks().actions = ActionAvailability{};  // a build with every feature
  run_action(app, Action::Features);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Features>());
  view = &app.screens().modal->as<modal::Features>()->view;
  EXPECT_EQ(view->shown.size(), kFeatureCount);
  for (int i = 0; i < 3; ++i) route_dialog_key(app, named_key(ChordKey::Kind::PageDown));
  // Three pages of 5 rows, and one page back gives 10.
  EXPECT_EQ(app.screens().modal->as<modal::Features>()->view.selected, 15u);
  route_dialog_key(app, named_key(ChordKey::Kind::PageUp));
  EXPECT_EQ(app.screens().modal->as<modal::Features>()->view.selected, 10u);
  route_dialog_key(app, named_key(ChordKey::Kind::Esc));
  EXPECT_FALSE(app.screens().modal);
}

TEST_F(DialogTest, MenuFiltersAndRunsTheChosenAction) {
  auto l = root / "left";
  app.panels()[0].entries = {up(l), file(l, "a")};
  app.panels()[0].cursor = 1;
  app.looks().actions = ActionAvailability{};  // a build that carries every action out
  run_action(app, Action::Menu);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  EXPECT_EQ(app.screens().modal->as<modal::Menu>()->entries.size(), 84u);

  type("zz");
  // The filter leaves no row, so Enter has nothing under the cursor to look up and the menu must
  // stay open.
  route_dialog_key(app, named_key(ChordKey::Kind::Enter));  // no row: nothing chosen
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  route_dialog_key(app, named_key(ChordKey::Kind::Backspace));
  route_dialog_key(app, named_key(ChordKey::Kind::Backspace));
  type("Copy");
  const modal::Menu* menu = app.screens().modal->as<modal::Menu>();
  ASSERT_FALSE(menu->visible_rows().empty());
  // visible_rows() holds indexes into `entries`, and the cursor counts among the visible rows, so
  // the chosen entry is reached in two steps.
  EXPECT_EQ(menu->entries[menu->visible_rows()[menu->cursor]].label, "Copy");
  route_dialog_key(app, named_key(ChordKey::Kind::Enter));
  ASSERT_TRUE(prompt());
  EXPECT_EQ(prompt()->help_feature(), "copy");  // the copy prompt

  // The quit key closes a menu without running anything.
  app.screens().modal.reset();
  run_action(app, Action::ActionMenu);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  EXPECT_EQ(app.screens().modal->as<modal::Menu>()->title, "What to do with \"a\"");
  route_dialog_key(app, KeyChord{ChordKey::f(10)});
  EXPECT_FALSE(app.screens().modal);
  EXPECT_FALSE(app.session().quit_requested);
}

// Hot keys tell capitals apart: for a row with the key "A", a plain a neither chooses it nor lands
// in the filter, while Shift+A closes the menu and runs the row.
TEST_F(DialogTest, HotKeyMenuChoosesByExactKey) {
  modal::Menu menu;
  menu.hot_keys = true;
  menu.entries.push_back({"A", "Show", std::nullopt, std::nullopt, [](App& app) { app.input().status_line = "shown"; }});
  app.screens().modal.emplace(std::move(menu));
  route_dialog_key(app, typed(U'a'));
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Menu>());
  EXPECT_EQ(app.screens().modal->as<modal::Menu>()->filter, "");
  route_dialog_key(app, typed(U'a', false, false, true));
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().status_line, "shown");
}

// Reads the bytes unchanged, so line ends and comments can be compared exactly. A file that cannot
// be opened gives an empty string.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(DialogTest, FirstRunGuideInTheSlotTakesItsKeys) {
  testing::ScratchDir home;
  testing::ScopedEnv env;
  env.only_home(home.path().string());
  auto config = home.path() / ".config/quendral/config.toml";
  std::filesystem::create_directories(config.parent_path());
  // The comments and the second setting are there to show that a theme change rewrites the one
  // value and leaves the rest of the file as it was.
  std::ofstream(config) << "# mine\ntheme = \"nc\"  # blue\nshow_hidden = false\n";
  // The fixture built the App before this file existed, so the theme in memory is set by hand to
  // agree with it.
  app.looks().config.theme = "nc";

  app.screens().modal.emplace(modal::FirstRunGuide{});
  route_dialog_key(app, named_key(ChordKey::Kind::Enter));
  route_dialog_key(app, named_key(ChordKey::Kind::Enter));
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::FirstRunGuide>());
  EXPECT_EQ(app.screens().modal->as<modal::FirstRunGuide>()->guide.page, 2u);
  route_dialog_key(app, named_key(ChordKey::Kind::Right));  // the theme row
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::FirstRunGuide>());
  EXPECT_FALSE(app.screens().modal->as<modal::FirstRunGuide>()->guide.message);
  EXPECT_EQ(read_text(config), "# mine\ntheme = \"midnight\"  # blue\nshow_hidden = false\n");
  // One step right from "nc" is "midnight", and it has to reach the running App as well as the
  // file.
  EXPECT_EQ(app.looks().config.theme, "midnight");

  route_dialog_key(app, typed(U'x'));  // nothing
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::FirstRunGuide>());
  route_dialog_key(app, named_key(ChordKey::Kind::Esc));
  EXPECT_FALSE(app.screens().modal);
  // Leaving with Esc also records in the state file that the guide was seen.
  EXPECT_TRUE(load_app_state(home.path() / ".local/share/quendral/state.json").guide_seen);
}

TEST_F(DialogTest, VirusFindingsChooseAndCarryOut) {
  auto l = root / "left";
  touch(l / "a");
  touch(l / "b");
  VirusResultsView results;
  // Each with the file as it was scanned.
  auto scanned = [](const std::filesystem::path& p) {
    // The file has to exist already, hence the touch calls above. lstat describes a link itself
    // and not the file it leads to.
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return file_identity(st);
  };
  results.found = {{l / "a", "Eicar", scanned(l / "a")}, {l / "b", "Eicar", scanned(l / "b")}};
  // One choice for each finding, in the same order.
  results.choices = {0, 0};
  results.quarantine_dir = root / "quarantine";
  app.screens().modal.emplace(modal::VirusFindings{results});

  route_dialog_key(app, named_key(ChordKey::Kind::Down));
  route_dialog_key(app, named_key(ChordKey::Kind::Down));  // stays on the last
  route_dialog_key(app, typed(U'q'));
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::VirusFindings>());
  const VirusResultsView& v = app.screens().modal->as<modal::VirusFindings>()->results;
  EXPECT_EQ(v.selected, 1u);
  // Only the selected row changes: q gives b the choice 2, quarantine, while a keeps 0, which
  // leaves the file where it is.
  EXPECT_EQ(v.choices, (std::vector<std::uint8_t>{0, 2}));

  // Esc changes nothing on the disk.
  Modal copy = modal::VirusFindings{app.screens().modal->as<modal::VirusFindings>()->results};
  route_dialog_key(app, named_key(ChordKey::Kind::Esc));
  EXPECT_FALSE(app.screens().modal);
  EXPECT_TRUE(std::filesystem::exists(l / "b"));

  // Esc dropped the screen together with its choices, so the copy made before it is put back and
  // Enter carries out those same choices.
  app.screens().modal.emplace(std::move(copy));
  route_dialog_key(app, named_key(ChordKey::Kind::Enter));
  EXPECT_FALSE(app.screens().modal);
  EXPECT_TRUE(std::filesystem::exists(l / "a"));
  EXPECT_FALSE(std::filesystem::exists(l / "b"));
  std::vector<std::string> quarantined;
  // The quarantine folder also holds its own log, which is no quarantined file and is left out of
  // the count.
  for (const auto& e : std::filesystem::directory_iterator(root / "quarantine"))
    if (e.path().filename() != "quarantine.log") quarantined.push_back(e.path().filename().string());
  ASSERT_EQ(quarantined.size(), 1u);
  // The file gets a new name that ends in its old one, so the test checks just the end.
  EXPECT_TRUE(quarantined[0].ends_with("-b")) << quarantined[0];
  // The three counts add up to the two findings.
  EXPECT_EQ(app.input().status_line, "Done: in the bin: 0, in quarantine: 1, left as they were: 1");
}

}  // namespace
}  // namespace quendral::testing_commands
