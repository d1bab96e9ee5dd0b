/*
 * Follows a key from the terminal to its effect: a key event becomes a chord, and the chord goes
 * to a dialog, the quick search, the command line, a running job or the panel. The later tests run
 * whole command lines, where a plain cd moves the panel by way of a job and other lines are left
 * as a ShellRequest in terminal_request. The key tests use a fresh App with made-up entries, while
 * the cd tests need real scratch folders because the target is checked on disk. A cd shows its
 * result only after the jobs have been pumped.
 */
#include "app/commands/key_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/commands/dialog_keys.h"
#include "app/commands/job_results.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/term/input_decoder.h"
#include "core/config/key_map.h"
#include "tests/support/scratch.h"
#include "app/dialogs/message.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using term::KeyCode;
using Kind = ChordKey::Kind;

// The three flags stand in the order Ctrl, Alt, Shift, here and in the helpers below, so ch(U'n',
// false, true) is Alt+N.
KeyChord chord(ChordKey key, bool ctrl = false, bool alt = false, bool shift = false) {
  return KeyChord{key, ctrl, alt, shift};
}
KeyChord ch(char32_t c, bool ctrl = false, bool alt = false, bool shift = false) {
  return chord(ChordKey::ch(c), ctrl, alt, shift);
}
KeyChord named(Kind k, bool ctrl = false, bool alt = false, bool shift = false) {
  return chord(ChordKey::named(k), ctrl, alt, shift);
}

PanelEntry entry(std::string name, bool dir = false) {
  PanelEntry e;
  // The place has to be built before the next line moves the name away.
  e.place = "/p/" + name;
  e.name = std::move(name);
  e.is_dir = dir;
  return e;
}

// Gives both panels the same five rows, which the cursor checks count on: 0 is "..", 1 "alpha", 2
// "Notes.txt", 3 "nomad", 4 "zeta". Adding or reordering entries changes the numbers expected in
// those tests.
App app_with_default_keys() {
  Result<KeyMap> keys = build_key_map(default_key_table());
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded here
  // and the app falls back to an empty key map.
  EXPECT_TRUE(keys.ok());
  App app(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
  for (Panel& p : app.panels()) {
    p.path = "/p";
    p.entries = {entry("..", true), entry("alpha"), entry("Notes.txt"), entry("nomad"), entry("zeta")};
  }
  return app;
}

// Letters are kept in lower case with Shift as a flag, so 'A' gives the same chord whether or not
// the terminal reports Shift. For '!' the flag is dropped because the character already says it,
// while the space and named keys such as Tab keep it. A character event with code 0 gives no
// chord.
TEST(KeyChordOf, TerminalKeysBecomeChords) {
  struct Case {
    term::KeyEvent key;
    std::optional<KeyChord> expected;
  } cases[] = {
      {{KeyCode::Char, U'A', {false, false, true}}, ch(U'a', false, false, true)},
      {{KeyCode::Char, U'A', {}}, ch(U'a', false, false, true)},  // upper case alone means Shift
      {{KeyCode::Char, U'a', {false, false, true}}, ch(U'a', false, false, true)},
      {{KeyCode::Char, U' ', {false, false, true}}, ch(U' ', false, false, true)},
      {{KeyCode::Char, U'!', {false, false, true}}, ch(U'!')},  // Shift+1 arrives without Shift
      {{KeyCode::Char, U'x', {true, true, false}}, ch(U'x', true, true)},
      {{KeyCode::Char, 0, {}}, std::nullopt},
      {{KeyCode::Tab, 0, {false, false, true}}, named(Kind::Tab, false, false, true)},
      {{KeyCode::F5, 0, {false, false, true}}, chord(ChordKey::f(5), false, false, true)},
      {{KeyCode::F12, 0, {}}, chord(ChordKey::f(12))},
      {{KeyCode::PageDown, 0, {true, false, false}}, named(Kind::PageDown, true)},
  };
  for (const Case& c : cases) EXPECT_EQ(key_chord_of(c.key), c.expected) << static_cast<int>(c.key.code);
}

// Shift is turned back into case, so the chord a with Shift types 'A'. Ctrl and Alt together still
// type a symbol such as '#', but no letter or digit, and Ctrl or Alt alone types nothing.
TEST(TypedCharacter, PlainAndCtrlAltChords) {
  EXPECT_EQ(typed_character(ch(U'a')), U'a');
  EXPECT_EQ(typed_character(ch(U'a', false, false, true)), U'A');
  EXPECT_EQ(typed_character(ch(U'#', true, true)), U'#');
  EXPECT_EQ(typed_character(ch(U'q', true, true)), std::nullopt);
  EXPECT_EQ(typed_character(ch(U'5', true, true)), std::nullopt);
  EXPECT_EQ(typed_character(ch(U'a', true)), std::nullopt);
  EXPECT_EQ(typed_character(ch(U'a', false, true)), std::nullopt);
  EXPECT_EQ(typed_character(named(Kind::Enter)), std::nullopt);
}

TEST(HandleKeyEvent, UnboundCharactersStartTheCommandLineAndThenAlwaysGoThere) {
  App app = app_with_default_keys();
  // The test rests on "l" having no action by default; with one, the key would run it instead of
  // starting the line.
  ASSERT_EQ(app.looks().key_map.count(ch(U'l')), 0u);
  app.input().status_line = "old";
  handle_key_event(app, ch(U'l'));
  // Typing also clears a message left on the status line.
  EXPECT_FALSE(app.input().status_line.has_value());
  EXPECT_EQ(app.input().command_line, "l");
  handle_key_event(app, ch(U's'));
  handle_key_event(app, ch(U' '));
  // Characters bound to actions type too once the line holds text.
  for (const auto& [c, action] : app.looks().key_map)
    if (c.key.kind == Kind::Char && !c.ctrl && !c.alt && !c.shift && c.key.code < 128) {
      // One bound character is enough to prove the rule, hence the break. Codes below 128 keep
      // their value in the cast to char.
      handle_key_event(app, c);
      EXPECT_EQ(app.input().command_line.back(), static_cast<char>(c.key.code));
      break;
    }
  std::string typed = app.input().command_line;
  // Up and Down still move the panel's cursor.
  handle_key_event(app, named(Kind::Down));
  EXPECT_EQ(app.panels().active_panel().cursor, 1u);
  EXPECT_EQ(app.input().command_line, typed);
  handle_key_event(app, named(Kind::Backspace));
  EXPECT_EQ(app.input().command_line, typed.substr(0, typed.size() - 1));
  handle_key_event(app, named(Kind::Left));
  // Left, unlike Backspace, must leave the text as it is.
  EXPECT_EQ(app.input().command_line, typed.substr(0, typed.size() - 1));
}

// The byte 0x0A a terminal sends for Ctrl+J is Ctrl+J, not Enter: its
// default action puts the cursor's path on the command line.
TEST(HandleKeyEvent, LineFeedIsCtrlJNotEnter) {
  App app = app_with_default_keys();
  // Row 1 is "alpha", the name looked for on the command line below.
  app.panels().active_panel().cursor = 1;
  term::InputDecoder decoder;
  const std::vector<term::Event> events = decoder.feed("\n");
  ASSERT_EQ(events.size(), 1u);
  std::optional<KeyChord> chord = key_chord_of(std::get<term::KeyEvent>(events[0]));
  ASSERT_TRUE(chord);
  EXPECT_EQ(*chord, ch(U'j', true));
  handle_key_event(app, *chord);
  EXPECT_NE(app.input().command_line.find("alpha"), std::string::npos) << app.input().command_line;
  // The line was filled but not run, so nothing is waiting for the terminal.
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
}

TEST(HandleKeyEvent, EscOnTheCommandLineOnlyClearsIt) {
  App app = app_with_default_keys();
  FileOperationJob& job = app.jobs().add(std::make_unique<FileOperationJob>(FileJobInfo{}));
  // The sender is kept in a variable because a temporary would be destroyed at once and close the
  // job's channel.
  Sender<FileOpEvent> running = job.open();
  app.input().command_line = "make";
  handle_key_event(app, named(Kind::Esc));
  EXPECT_TRUE(app.input().command_line.empty());
  // The command line used up this Esc, so the job must not have heard of it.
  EXPECT_FALSE(job.stop_requested());
  // The next Esc stops the file operation.
  handle_key_event(app, named(Kind::Esc));
  EXPECT_TRUE(job.stop_requested());
  EXPECT_TRUE(app.input().status_line.has_value());
}

TEST(HandleKeyEvent, QuickSearch) {
  App app = app_with_default_keys();
  // Alt with a letter that no action claims starts a quick search.
  app.looks().key_map.erase(ch(U'n', false, true));
  app.looks().key_map.erase(ch(U'z', false, true));
  handle_key_event(app, ch(U'n', false, true));
  ASSERT_EQ(app.input().quick_search, "n");
  EXPECT_EQ(app.panels().active_panel().cursor, 2u);  // "Notes.txt": folded, case does not count
  handle_key_event(app, ch(U'o'));
  handle_key_event(app, ch(U'm'));
  EXPECT_EQ(app.input().quick_search, "nom");
  // "no" still fits "Notes.txt", but "nom" fits only "nomad" in row 3, so the cursor moves on.
  EXPECT_EQ(app.panels().active_panel().cursor, 3u);
  handle_key_event(app, ch(U'q'));  // no match: the cursor stays
  EXPECT_EQ(app.panels().active_panel().cursor, 3u);
  handle_key_event(app, named(Kind::Backspace));
  // The letter without a match was kept in the search text: Backspace turns "nomq" into "nom". Had
  // it been refused, "no" would be left here.
  EXPECT_EQ(app.input().quick_search, "nom");
  EXPECT_EQ(app.panels().active_panel().cursor, 3u);
  // None of the letters typed during the search may end up on the command line.
  EXPECT_TRUE(app.input().command_line.empty());
  handle_key_event(app, named(Kind::Esc));
  EXPECT_FALSE(app.input().quick_search.has_value());
  // A key the search does not take ends it and does its own work.
  handle_key_event(app, ch(U'z', false, true));
  EXPECT_EQ(app.panels().active_panel().cursor, 4u);
  // Up closes the search and also moves the cursor, from row 4 to row 3.
  handle_key_event(app, named(Kind::Up));
  EXPECT_FALSE(app.input().quick_search.has_value());
  EXPECT_EQ(app.panels().active_panel().cursor, 3u);
}

TEST(HandleKeyEvent, ADialogInFrontTakesTheKeys) {
  App app = app_with_default_keys();
  // With no dialog open the same "l" would start the command line, as an earlier test shows.
  app.screens().modal.emplace(message_dialog("t", "x"));
  handle_key_event(app, ch(U'l'));
  EXPECT_TRUE(app.input().command_line.empty());
  EXPECT_EQ(app.panels().active_panel().cursor, 0u);
}

TEST(RunCommandLine, CdMovesThePanelAndOtherTextGoesToTheShell) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch.path() / "home" / "sub dir");
  fs::create_directories(scratch.path() / "work" / "inner");
  testing::ScopedEnv env;
  // Points the home folder into the scratch folder, so "~" and a bare "cd" land in a place the
  // test knows.
  env.only_home((scratch.path() / "home").string());

  App app = app_with_default_keys();
  app.panels().listing_wait = std::chrono::seconds(5);
  app.panels()[0].path = scratch.path() / "work";
  // The folder is checked by a job; the test takes its answer at once.
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  // Running the line starts the folder check, and the pump takes in its answer. The panel's path
  // is right only after both.
  auto run = [&] {
    run_command_line(app);
    app.jobs().pump(app);
  };

  app.input().command_line = "cd inner";
  run();
  EXPECT_TRUE(app.input().command_line.empty());
  // The expected path is made canonical because the panel ends up on the resolved path, which
  // differs if the scratch folder is reached through a link.
  EXPECT_EQ(app.panels()[0].path, fs::canonical(scratch.path() / "work" / "inner"));

  // Blanks around the command and before the folder are skipped, the quotes hold the name with a
  // space together, and "~" is expanded even inside them.
  app.input().command_line = "  cd   \"~/sub dir\"  ";
  run();
  EXPECT_EQ(app.panels()[0].path, fs::canonical(scratch.path() / "home" / "sub dir"));

  app.input().command_line = "cd";
  run();
  EXPECT_EQ(app.panels()[0].path, fs::canonical(scratch.path() / "home"));

  app.input().command_line = "cd missing";
  // A failed cd names the folder as it was typed and leaves the panel where it was.
  run();
  EXPECT_EQ(app.input().status_line, "cd: no such folder: missing");
  EXPECT_EQ(app.panels()[0].path, fs::canonical(scratch.path() / "home"));

  app.input().command_line = "cd\tinner";  // not the built-in
  // No pump is needed here: a line for the shell is put into terminal_request directly.
  run_command_line(app);
  const auto* request = std::get_if<ShellRequest>(&app.input().terminal_request);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->command, "cd\tinner");
  EXPECT_EQ(request->folder, app.panels()[0].path);
  EXPECT_TRUE(request->user_shell);
  EXPECT_FALSE(request->wait_for_enter);

  // A line of blanks is not dropped or trimmed; it becomes a request like other text.
  app.input().command_line = "   ";
  run_command_line(app);
  // The pointer leads into the variant, so it has to be fetched again after a new request was
  // stored.
  request = std::get_if<ShellRequest>(&app.input().terminal_request);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->command, "   ");
}

// A "cd" line typed as a shell reads it: escapes and $NAME are the shell's,
// so the panel moves where the shell would; a line that does more than one
// cd (&&, ;, a pipe, a command substitution) goes to the shell whole; a
// file is said to be no folder.
TEST(RunCommandLine, CdReadsItsFolderAsTheShellDoesAndLeavesLongerLinesToIt) {
  testing::ScratchDir scratch;
  const fs::path home = scratch.path() / "home";
  const fs::path work = scratch.path() / "work";
  fs::create_directories(home / "sub dir");
  fs::create_directories(work / "dir with spaces");
  fs::create_directories(work / "sub");
  std::ofstream(work / "file1.txt") << "x";
  testing::ScopedEnv env;
  env.only_home(home.string());

  App app = app_with_default_keys();
  app.panels().listing_wait = std::chrono::seconds(5);
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  // Types the line key by key, so quotes, "$" and "|" have to get through the key handling too.
  // Capitals are sent as the lower-case letter with Shift, the form in which chords hold them: the
  // H of $HOME is h with Shift.
  auto type_and_enter = [&](std::string_view line) {
    for (char c : line)
      handle_key_event(app, c >= 'A' && c <= 'Z' ? ch(char32_t(c - 'A' + 'a'), false, false, true) : ch(char32_t(c)));
    // Checked before Enter, so that a lost character is not mistaken for a fault in reading the
    // cd.
    EXPECT_EQ(app.input().command_line, line);
    handle_key_event(app, named(Kind::Enter));
    app.jobs().pump(app);
  };

  struct Moves {
    const char* line;
    fs::path lands;
  } const moves[] = {
      {"cd dir\\ with\\ spaces", work / "dir with spaces"},
      {"cd 'dir with spaces'", work / "dir with spaces"},
      {"cd $HOME", home},
      {"cd \"${HOME}/sub dir\"", home / "sub dir"},
      {"cd $HOME/sub\\ dir/..", home},
  };
  for (const Moves& m : moves) {
    SCOPED_TRACE(m.line);
    app.panels()[0].path = work;
    // Cleared for each line, so that a request left by an earlier one cannot be taken for this
    // one's.
    app.input().terminal_request = {};
    type_and_enter(m.line);
    EXPECT_EQ(app.panels()[0].path, fs::canonical(m.lands));
    EXPECT_FALSE(app.input().status_line.has_value()) << *app.input().status_line;
    EXPECT_EQ(std::get_if<ShellRequest>(&app.input().terminal_request), nullptr);
  }

  for (const char* line : {"cd sub && ls", "cd sub; pwd", "cd sub | cat", "cd $(echo sub)", "cd `echo sub`"}) {
    SCOPED_TRACE(line);
    app.panels()[0].path = work;
    app.input().terminal_request = {};
    type_and_enter(line);
    const auto* request = std::get_if<ShellRequest>(&app.input().terminal_request);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->command, line);
    // Compared without canonical: the panel has not moved, so its path is still exactly what the
    // test assigned.
    EXPECT_EQ(request->folder, work);
    EXPECT_EQ(app.panels()[0].path, work);
  }

  app.panels()[0].path = work / "sub";
  type_and_enter("cd ../file1.txt");
  // Both targets are refused, but a path that exists as a file gets a different message from one
  // that does not exist.
  EXPECT_EQ(app.input().status_line, "cd: not a folder: ../file1.txt");
  type_and_enter("cd ../nothing");
  EXPECT_EQ(app.input().status_line, "cd: no such folder: ../nothing");
  EXPECT_EQ(app.panels()[0].path, work / "sub");
}

}  // namespace
}  // namespace quendral
