#include "app/shell/handover.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/commands/key_entry.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/session.h"
#include "app/term/terminal.h"
#include "core/config/config_loader.h"
#include "core/config/key_map.h"
#include "core/helper/helper_client.h"
#include "tests/support/fake_helper.h"
#include "tests/support/scratch.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::ScratchDir;

// The bytes of leaving the screen and of coming back, in their order.
const std::string kLeave = std::string(term::kBracketedPasteOff) + std::string(term::kMouseOff) +
                           std::string(term::kLeaveAlternateScreen) + std::string(term::kShowCursor);
const std::string kBack = std::string(term::kEnterAlternateScreen) + std::string(term::kMouseOn) +
                          std::string(term::kBracketedPasteOn) + "\x1b[6n";

// What the terminal saw while a forked copy of the test ran `body` on a
// pseudo-terminal as its controlling terminal, with standard input and
// output on it and raw mode on, as the program has them.
struct PtyRun {
  std::string output;
  int status = -1;
  bool timed_out = false;
};

// `answer` sees the output so far and the part that is new, and may write
// to the terminal (the keyboard's side).
using Answer = std::function<void(const std::string& all, std::size_t seen_before, int master)>;

PtyRun run_on_pty(const std::function<int()>& body, const Answer& answer) {
  PtyRun run;
  int master = -1, tty = -1;
  struct winsize ws {};
  ws.ws_col = 80;
  ws.ws_row = 24;
  if (openpty(&master, &tty, nullptr, nullptr, &ws) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(tty, TIOCSCTTY, 0);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    if (tty > 2) ::close(tty);
    if (!term::enable_raw_mode(0)) ::_exit(90);
    ::_exit(body());
  }
  ::close(tty);
  auto deadline = std::chrono::steady_clock::now() + 20s;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd p {master, POLLIN, 0};
    int ready = ::poll(&p, 1, 50);
    if (ready == 0) {
      answer(run.output, run.output.size(), master);  // a quiet moment
    } else if (ready > 0) {
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        std::size_t before = run.output.size();
        run.output.append(buf, static_cast<std::size_t>(n));
        answer(run.output, before, master);
        continue;
      }
      if (ended) break;  // the child is gone and everything is read
    }
    if (!ended && ::waitpid(pid, &run.status, WNOHANG) == pid) ended = true;
    else if (ended) break;
  }
  if (!ended) {
    run.timed_out = true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &run.status, 0);
  }
  ::close(master);
  return run;
}

// The new output holds `what` (looked for across the boundary too).
bool arrived(const std::string& all, std::size_t seen_before, const std::string& what) {
  std::size_t from = seen_before >= what.size() ? seen_before - what.size() + 1 : 0;
  return all.find(what, from) != std::string::npos;
}

// Answers every cursor-position question with row 3, `column`.
void answer_position(const std::string& all, std::size_t before, int master, int column = 1) {
  std::size_t from = before >= 3 ? before - 3 : 0;
  for (std::size_t at = all.find("\x1b[6n", from); at != std::string::npos; at = all.find("\x1b[6n", at + 1)) {
    if (at + 4 <= before) continue;
    std::string reply = "\x1b[3;" + std::to_string(column) + "R";
    [[maybe_unused]] ssize_t n = ::write(master, reply.data(), reply.size());
  }
}

std::size_t find_after(const std::string& text, const std::string& what, std::size_t from) {
  return from == std::string::npos ? std::string::npos : text.find(what, from);
}

class HandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    std::filesystem::create_directories(dir.path() / "config" / "quendral");
  }
  // An App on the scratch folder, waiting long enough for quick listings.
  App app_here() {
    App app;
    app.panels().listing_wait = 10s;
    app.panels()[0].path = dir.path();
    app.panels()[1].path = dir.path();
    return app;
  }
  ScratchDir dir;
  ScopedEnv env;
};

TEST_F(HandoverTest, CommandRunsOnTheNormalScreenWaitsForEnterAndTheScreenComesBack) {
  const std::filesystem::path config = dir.path() / "config" / "quendral" / "config.toml";
  // The command changes the user menu and the editor: only the menu is taken over.
  const std::string command =
      "echo hi; printf '[[user_menu]]\\nkey = \"x\"\\nlabel = \"Mine\"\\ncommand = \"true\"\\n"
      "editor = \"ed\"\\n' > " + config.string();
  PtyRun run = run_on_pty(
      [&] {
        App app = app_here();
        app.input().terminal_request = ShellRequest{command, dir.path(), false, true, {}, {}};
        bool has_run = false;
        if (!carry_out_terminal_request(app, HandoverIo{0, 1, nullptr, nullptr}, has_run)) return 1;
        if (!has_run || has_terminal_request(app.input().terminal_request)) return 2;
        if (!app.looks().config.user_menu || app.looks().config.user_menu->size() != 1 || app.looks().config.user_menu->at(0).label != "Mine")
          return 3;
        if (app.looks().config.editor) return 4;
        if (app.panels()[0].entries.empty() || app.panels()[1].entries.empty()) return 5;
        return 0;
      },
      [](const std::string& all, std::size_t before, int master) {
        if (arrived(all, before, "-- press Enter --")) {
          [[maybe_unused]] ssize_t n = ::write(master, "\r", 1);
        }
        answer_position(all, before, master);
      });
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;

  const std::string& out = run.output;
  std::size_t leave = out.find(kLeave);
  std::size_t line = find_after(out, dir.path().string() + "> echo hi", leave);
  std::size_t hi = find_after(out, "\r\nhi\r\n", line);
  std::size_t wait = find_after(out, "\r\n-- press Enter --", hi);
  std::size_t back = find_after(out, kBack, wait);
  std::size_t cursor = find_after(out, "\x1b[3;1H", back);
  EXPECT_EQ(leave, 0u) << out;
  EXPECT_NE(line, std::string::npos) << out;
  EXPECT_NE(hi, std::string::npos) << out;
  EXPECT_NE(wait, std::string::npos) << out;
  EXPECT_NE(back, std::string::npos) << out;
  EXPECT_NE(cursor, std::string::npos) << out;
}

// A command typed on the command line that edits config.toml: a change of
// what the search helper works from has the helper started again, once; the
// Ask model is the program's own and restarts nothing. The stand-in helper
// runs in the forked copy, whose exit status is 10 and the restarts it saw.
TEST_F(HandoverTest, ATypedCommandThatChangesTheSearchSettingsRestartsTheHelper) {
  env.unset("SHELL");
  const std::filesystem::path folder = dir.path() / "config" / "quendral";
  const std::filesystem::path cache = dir.path() / "cache";
  std::filesystem::create_directories(cache);
  struct Case {
    const char* command;
    int restarts;
  };
  const Case cases[] = {
      {"sed -i s/^text.=.true/text=false/ config.toml", 1},
      {"sed -i s/^ask_model.=.'\"a\"'/ask_model='\"b\"'/ config.toml", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::ofstream(folder / "config.toml") << "[search]\ntext = true\nask_model = \"a\"\n";
    PtyRun run = run_on_pty(
        [&] {
          std::atomic<int> restarts{0};
          testing::FakeHelper fake(cache, testing::counting_restarts(restarts));
          {
            App app = app_here();
            app.panels()[0].path = folder;
            app.looks().key_map = build_key_map(default_key_table()).value();
            app.looks().config = load_config().value();
            app.session().helper =
                helper::make_helper_client(app.looks().config.search, cache, nullptr, [] { return false; });
            app.jobs().set_launcher([](std::function<void()> body) { body(); });
            for (char ch : std::string(c.command))
              handle_key_event(app, KeyChord{ChordKey::ch(static_cast<char32_t>(ch))});
            handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
            if (!std::holds_alternative<ShellRequest>(app.input().terminal_request)) return 2;
            bool has_run = false;
            if (!carry_out_terminal_request(app, HandoverIo{0, 1, nullptr, nullptr}, has_run)) return 1;
            // The running [search] is the file's, the Ask model too.
            if (app.looks().config.search != load_config().value().search) return 3;
          }
          return 10 + restarts.load();
        },
        [](const std::string& all, std::size_t before, int master) { answer_position(all, before, master); });
    ASSERT_FALSE(run.timed_out) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 10 + c.restarts) << run.output;
  }
}

TEST_F(HandoverTest, CtrlCStopsTheCommandButNotTheProgram) {
  PtyRun run = run_on_pty(
      [&] {
        App app = app_here();
        app.input().terminal_request = ShellRequest{"echo started; sleep 20", dir.path(), false, false, {}, {}};
        bool has_run = false;
        // What the test was started with: a run from a shell's background
        // job begins with interrupts ignored.
        struct sigaction before {};
        ::sigaction(SIGINT, nullptr, &before);
        auto began = std::chrono::steady_clock::now();
        if (!carry_out_terminal_request(app, HandoverIo{0, 1, nullptr, nullptr}, has_run)) return 1;
        if (std::chrono::steady_clock::now() - began > 15s) return 2;
        // Interrupts reach the program as before once the command is over.
        struct sigaction now {};
        ::sigaction(SIGINT, nullptr, &now);
        if (now.sa_handler != before.sa_handler) return 3;
        return 0;
      },
      [](const std::string& all, std::size_t before, int master) {
        // Ctrl+C until the screen is taken back: one sent while the shell is
        // just handing over to `sleep` could be lost.
        if (all.find("started\r\n") != std::string::npos && all.find(kBack) == std::string::npos) {
          std::this_thread::sleep_for(20ms);
          [[maybe_unused]] ssize_t n = ::write(master, "\x03", 1);
        }
        answer_position(all, before, master);
      });
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_NE(run.output.find(kBack), std::string::npos) << run.output;
}

TEST_F(HandoverTest, AShellThatCannotStartIsReportedAndNothingWaits) {
  env.set("SHELL", (dir.path() / "no-such-shell").string());
  PtyRun run = run_on_pty(
      [&] {
        App app = app_here();
        app.input().terminal_request = ShellRequest{"echo hi", dir.path(), true, true, {}, {}};
        bool has_run = false;
        return carry_out_terminal_request(app, HandoverIo{0, 1, nullptr, nullptr}, has_run) ? 0 : 1;
      },
      [](const std::string& all, std::size_t before, int master) { answer_position(all, before, master); });
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_NE(run.output.find("quendral: " + (dir.path() / "no-such-shell").string() + ": Not found\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("-- press Enter --"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(kBack), std::string::npos) << run.output;
}

// A command asked for in a folder the shell cannot start in (a history place
// that is no folder on the disk, a folder shown inside an archive file) is
// reported against that folder, not against a shell that is there.
TEST_F(HandoverTest, AFolderThatCannotBeEnteredIsNamedRatherThanTheShell) {
  env.unset("SHELL");
  std::ofstream(dir.path() / "docs.zip") << "PK";
  struct Case {
    std::filesystem::path folder;
    const char* why;
  };
  const Case cases[] = {
      {dir.path() / "repo" / "@history", "Not found"},
      {dir.path() / "docs.zip" / "inner", "Not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    PtyRun run = run_on_pty(
        [&] {
          App app = app_here();
          app.input().terminal_request = ShellRequest{"echo hi", c.folder, true, true, {}, {}};
          bool has_run = false;
          return carry_out_terminal_request(app, HandoverIo{0, 1, nullptr, nullptr}, has_run) ? 0 : 1;
        },
        [](const std::string& all, std::size_t before, int master) { answer_position(all, before, master); });
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("quendral: " + c.folder.string() + ": " + c.why + "\r\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("quendral: sh"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("-- press Enter --"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(kBack), std::string::npos) << run.output;
  }
}

TEST_F(HandoverTest, ShellScreenWaitsForAKeyAndIgnoresMouseAndPaste) {
  for (bool has_run : {false, true}) {
    SCOPED_TRACE(has_run);
    bool sent = false;
    std::string during_noise;  // what the terminal saw after the mouse move and the paste
    PtyRun run = run_on_pty(
        [&] {
          App app = app_here();
          app.input().terminal_request = ShowShellScreen{};
          bool flag = has_run;
          return carry_out_terminal_request(app, HandoverIo{0, 1, nullptr, nullptr}, flag) ? 0 : 1;
        },
        [&](const std::string& all, std::size_t before, int master) {
          // The cursor is off the first column: the text starts on a new line.
          answer_position(all, before, master, 7);
          if (sent || !arrived(all, before, "\x1b[0m")) return;
          sent = true;
          const std::string noise = "\x1b[<35;10;5M\x1b[200~pasted\x1b[201~";
          [[maybe_unused]] ssize_t n = ::write(master, noise.data(), noise.size());
          std::this_thread::sleep_for(300ms);
          struct pollfd p {master, POLLIN, 0};
          char buf[512];
          while (::poll(&p, 1, 0) > 0) {
            ssize_t got = ::read(master, buf, sizeof buf);
            if (got <= 0) break;
            during_noise.append(buf, static_cast<std::size_t>(got));
          }
          n = ::write(master, "q", 1);
        });
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    const std::string text = has_run ? "Panels hidden · any key brings them back"
                                     : "No command has run yet · any key brings the panels back";
    const std::string& out = run.output;
    EXPECT_EQ(out.find(kLeave), 0u) << out;
    EXPECT_NE(out.find("\r\n\x1b[7m" + text + "\x1b[0m"), std::string::npos) << out;
    // Nothing came back before the key press; the key brought the panels back.
    EXPECT_TRUE(sent);
    EXPECT_EQ(during_noise.find(term::kEnterAlternateScreen), std::string::npos) << during_noise;
    EXPECT_NE(out.find("\r\x1b[2K" + kBack), std::string::npos) << out;
  }
}

// A terminal slow to say where its cursor is: the shell screen shows once
// the bounded wait is over, and the answer that comes after it is no key
// press, so the screen stays until a key comes.
TEST_F(HandoverTest, ALateCursorAnswerIsNoKeyOfTheShellScreen) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> asked, answered;
  std::size_t late = std::string::npos, keyed = std::string::npos;
  PtyRun run = run_on_pty(
      [&] {
        App app = app_here();
        app.input().terminal_request = ShowShellScreen{};
        bool has_run = false;
        return carry_out_terminal_request(app, HandoverIo{0, 1, nullptr, nullptr}, has_run) ? 0 : 1;
      },
      [&](const std::string& all, std::size_t before, int master) {
        if (!asked) {
          if (arrived(all, before, "\x1b[6n")) asked = Clock::now();
        } else if (!answered) {
          // Well past the hand-over's wait for the answer.
          if (Clock::now() - *asked < 2500ms) return;
          answered = Clock::now();
          late = all.size();
          const std::string answer = "\x1b[3;7R";
          [[maybe_unused]] ssize_t n = ::write(master, answer.data(), answer.size());
        } else if (keyed == std::string::npos) {
          if (Clock::now() - *answered < 300ms) return;
          keyed = all.size();
          [[maybe_unused]] ssize_t n = ::write(master, "q", 1);
        } else {
          answer_position(all, before, master);
        }
      });
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  ASSERT_NE(keyed, std::string::npos) << run.output;
  const std::string& out = run.output;
  EXPECT_NE(out.find("No command has run yet · any key brings the panels back"), std::string::npos) << out;
  EXPECT_EQ(out.substr(late, keyed - late).find(term::kEnterAlternateScreen), std::string::npos)
      << "the late answer brought the panels back";
  EXPECT_NE(out.find("\r\x1b[2K" + kBack, keyed), std::string::npos) << out;
}

TEST(ShellRequestCommand, ChoosesTheShellByTheRequestAndTheEnvironment) {
  struct Case {
    const char* shell;  // nullptr: unset
    bool user_shell;
    std::string program;
  };
  const Case cases[] = {
      {"/bin/bash", true, "/bin/bash"},
      {"/bin/bash", false, "sh"},
      {nullptr, true, "sh"},
      {"", true, "sh"},
      {"/bin/\xff", true, "sh"},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    if (c.shell)
      env.set("SHELL", c.shell);
    else
      env.unset("SHELL");
    ProcessCommand command = shell_request_command(ShellRequest{"ls -l", "/tmp", c.user_shell, false, {}, {}});
    SCOPED_TRACE(c.shell ? c.shell : "(unset)");
    EXPECT_EQ(command.program, c.program);
    EXPECT_EQ(command.args, (std::vector<std::string>{"-c", "ls -l"}));
    EXPECT_EQ(command.cwd, std::filesystem::path("/tmp"));
  }
}

}  // namespace
}  // namespace quendral
