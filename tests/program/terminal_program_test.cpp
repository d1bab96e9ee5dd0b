// The built program, started as a user starts it: inside a pseudo-terminal,
// and with its output sent elsewhere.

#include "app/program/terminal_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/shell/update_check_job.h"
#include "app/term/terminal.h"
#include "tests/support/end_helpers.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The child's environment: its own home, so that no configuration or state
// of the machine's user is read or written. Made before the fork: a test
// process may hold threads of earlier tests, and a child that allocates
// between fork and exec can wait forever on a lock one of them held.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const fs::path& home) {
    const std::vector<std::string> replaced{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TERM",
                                            "LANGUAGE"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      const std::string_view name = entry.substr(0, entry.find('='));
      if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) entries_.emplace_back(entry);
    }
    entries_.push_back("HOME=" + home.string());
    entries_.push_back("TERM=xterm-256color");
    entries_.push_back("LANGUAGE=en_GB");
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

class PtyProgram {
 public:
  PtyProgram(const fs::path& home, const std::vector<std::string>& args) : home_(home) {
    // The search helper the program starts reads only the test's home.
    const fs::path config = home / ".config/quendral/config.toml";
    if (!fs::exists(config)) {
      fs::create_directories(config.parent_path());
      std::ofstream(config) << "[search]\nname_roots = [\"" << home.string() << "\"]\ntext_roots = [\""
                            << home.string() << "\"]\n";
    }
    struct winsize ws {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    const ChildEnvironment environment(home);
    std::vector<char*> argv{const_cast<char*>("quendral")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::execve(QUENDRAL_BINARY, argv.data(), environment.get());
      ::_exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    testing::end_helpers_of(home_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }
  void signal(int sig) const { ::kill(pid_, sig); }

  // Reads until `done` holds for what came so far, the output ends, or the time is up.
  template <class Done>
  bool read_until(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(output_)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p {master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return done(output_);  // the program ended
      output_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  void send(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // The exit status, or -1 when the program did not end in time.
  int wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      read_until([](const std::string&) { return false; }, 50ms);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        read_until([](const std::string&) { return false; }, 50ms);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  const std::string& output() const { return output_; }

 private:
  fs::path home_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string output_;
};

TEST(TerminalProgram, ShowsBothFoldersAndQuitsWithF10RestoringTheTerminal) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "left" / "apple_folder");
  fs::create_directories(scratch / "right");
  std::ofstream(scratch / "right" / "banana_file.txt") << "x";

  // Not a first start: the guide would stand in front and take F10.
  fs::create_directories(scratch / "home/.local/share/quendral");
  std::ofstream(scratch / "home/.local/share/quendral/state.json") << "{\"guide_seen\": true}";
  PtyProgram program(scratch / "home", {(scratch / "left").string(), (scratch / "right").string()});
  ASSERT_TRUE(program.started());
  const bool drawn = program.read_until(
      [](const std::string& out) {
        return out.find("apple_folder") != std::string::npos && out.find("banana_file.txt") != std::string::npos;
      },
      20s);
  ASSERT_TRUE(drawn) << program.output();
  const std::string& out = program.output();
  // Set-up: the alternate screen, then mouse reporting and bracketed paste.
  const std::size_t alt = out.find(term::kEnterAlternateScreen);
  const std::size_t mouse = out.find(term::kMouseOn);
  const std::size_t paste = out.find(term::kBracketedPasteOn);
  ASSERT_NE(alt, std::string::npos);
  ASSERT_NE(mouse, std::string::npos);
  ASSERT_NE(paste, std::string::npos);
  EXPECT_LT(alt, mouse);
  EXPECT_LT(mouse, paste);

  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0) << program.output().substr(program.output().size() > 2000 ? program.output().size() - 2000 : 0);

  // Shut-down: paste off, mouse off, the alternate screen left, the cursor shown.
  const std::string& all = program.output();
  const std::string restore = std::string(term::kBracketedPasteOff) + std::string(term::kMouseOff);
  const std::size_t off = all.rfind(restore);
  ASSERT_NE(off, std::string::npos) << all;
  const std::size_t leave = all.find(term::kLeaveAlternateScreen, off);
  ASSERT_NE(leave, std::string::npos);
  const std::size_t cursor = all.find(term::kShowCursor, leave);
  ASSERT_NE(cursor, std::string::npos);
  EXPECT_EQ(all.substr(cursor + term::kShowCursor.size()).find_first_not_of("\r\n"), std::string::npos)
      << "nothing after the cursor is shown again: " << all.substr(cursor + term::kShowCursor.size());
}

// F10 while a copy runs stops it and waits for the stop: the program ends
// once the copy has, and says on the terminal what the copy left.
TEST(TerminalProgram, QuittingDuringACopyStopsItAndSaysWhatItLeft) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home/.local/share/quendral");
  std::ofstream(scratch / "home/.local/share/quendral/state.json") << "{\"guide_seen\": true}";
  fs::create_directories(scratch / "left/big");
  for (int i = 0; i < 20000; ++i) std::ofstream(scratch / "left/big" / ("f" + std::to_string(i)));
  fs::create_directories(scratch / "right");
  PtyProgram program(scratch / "home", {(scratch / "left").string(), (scratch / "right").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("big") != std::string::npos; }, 20s))
      << program.output();
  // Down to the folder, F5, Enter on the target the prompt offers; F10
  // once the copy says how far it is.
  program.send("\x1b[B\x1b[15~\r");
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("copied") != std::string::npos; }, 60s))
      << program.output();
  program.send("\x1b[21~");
  EXPECT_EQ(program.wait_exit(60s), 0) << program.output();
  EXPECT_TRUE(fs::is_directory(scratch / "right/big"));
  const std::string& out = program.output();
  const std::size_t left_screen = out.rfind(term::kLeaveAlternateScreen);
  ASSERT_NE(left_screen, std::string::npos) << out;
  EXPECT_NE(out.find("quendral: Stopped: 0 of 1 copied; the part of \"big\" copied so far stays", left_screen),
            std::string::npos)
      << out.substr(left_screen);
  EXPECT_EQ(out.find("undoes it", left_screen), std::string::npos) << out.substr(left_screen);
}

TEST(TerminalProgram, AFatalSignalGivesTheTerminalBack) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "folder" / "cherry_folder");
  // Not a first start: the guide would cover the panels.
  fs::create_directories(scratch / "home/.local/share/quendral");
  std::ofstream(scratch / "home/.local/share/quendral/state.json") << "{\"guide_seen\": true}";
  PtyProgram program(scratch / "home", {(scratch / "folder").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until(
      [](const std::string& out) { return out.find("cherry_folder") != std::string::npos; }, 20s))
      << program.output();
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(20s), 128 + SIGTERM);
  const std::string restore = std::string(term::kMouseOff) + std::string(term::kBracketedPasteOff) +
                              std::string(term::kLeaveAlternateScreen) + std::string(term::kShowCursor);
  EXPECT_NE(program.output().find(restore), std::string::npos) << program.output();
}

// A file of /proc as far as it can be read: a process that has just ended
// fails the read ("No such process"), which a stream would throw for.
std::string proc_file(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// The libraries of the update check's request that the program must never
// map: libcurl, and OpenSSL under it, which stays mapped once opened.
std::string network_library_in(pid_t pid) {
  std::istringstream maps(proc_file("/proc/" + std::to_string(pid) + "/maps"));
  std::string line;
  while (std::getline(maps, line))
    for (const char* name : {"libcurl", "libssl", "libcrypto"})
      if (line.find(name) != std::string::npos) return line;
  return {};
}

// Whether a child of `pid` is making the update check's request.
bool request_child_running(pid_t pid) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream children(proc_file((task.path() / "children").string()));
    pid_t child = 0;
    while (children >> child)
      if (proc_file("/proc/" + std::to_string(child) + "/cmdline").find("--http-get") != std::string::npos) return true;
  }
  return false;
}

TEST(TerminalProgram, TheUpdateCheckWaitsOutTheStartAndLeavesNoNetworkLibraryInTheProgram) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "folder" / "damson_folder");
  fs::create_directories(scratch / "home/.local/share/quendral");
  std::ofstream(scratch / "home/.local/share/quendral/state.json") << "{\"guide_seen\": true}";
  PtyProgram program(scratch / "home", {(scratch / "folder").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until(
      [](const std::string& out) { return out.find("damson_folder") != std::string::npos; }, 20s))
      << program.output();
  // The check starts after the first frame and lets the rest of the start
  // have the processor: no request is made in the first second.
  const auto quiet_until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < quiet_until) {
    ASSERT_FALSE(request_child_running(program.pid()));
    program.read_until([](const std::string&) { return false; }, 5ms);
  }
  // Its request ends within its time-out. Until then, and after, the
  // program maps none of the libraries.
  bool seen = false;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    const bool running = request_child_running(program.pid());
    seen = seen || running;
    ASSERT_EQ(network_library_in(program.pid()), "");
    if (seen && !running) break;
    program.read_until([](const std::string&) { return false; }, 5ms);
  }
  EXPECT_EQ(network_library_in(program.pid()), "") << (seen ? "after the request" : "no request seen");
  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0);
}

// Watches for the update check's request for `how_long`: true when one ran.
bool request_seen_within(PtyProgram& program, std::chrono::milliseconds how_long) {
  const auto until = std::chrono::steady_clock::now() + how_long;
  while (std::chrono::steady_clock::now() < until) {
    if (request_child_running(program.pid())) return true;
    program.read_until([](const std::string&) { return false; }, 5ms);
  }
  return false;
}

// Nothing leaves the machine while the first-run guide, whose last page
// offers to turn the update check off, still waits for its answer; once it
// is answered with the check left on, the check runs.
TEST(TerminalProgram, TheUpdateCheckWaitsForTheFirstRunGuideToBeAnswered) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "folder");
  PtyProgram program(scratch / "home", {(scratch / "folder").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("Esc skip") != std::string::npos; }, 20s))
      << program.output();
  EXPECT_FALSE(request_seen_within(program, kFirstUpdateCheckAfter + 3s));

  for (int page = 0; page < 4; ++page) {
    program.send("\r");
    program.read_until([](const std::string&) { return false; }, 300ms);
  }
  EXPECT_TRUE(request_seen_within(program, kFirstUpdateCheckAfter + 8s)) << program.output();
  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0);
}

// A privacy setting whose value cannot be read is taken as off, and the
// mistake says so.
TEST(TerminalProgram, AnUpdateCheckSettingOfTheWrongKindKeepsTheCheckOff) {
  testing::ScratchDir scratch;
  const fs::path home = scratch / "home";
  fs::create_directories(home / ".config/quendral");
  std::ofstream(home / ".config/quendral/config.toml")
      << "check_updates = \"no\"\n[search]\nname_roots = [\"" << home.string() << "\"]\n";
  fs::create_directories(home / ".local/share/quendral");
  std::ofstream(home / ".local/share/quendral/state.json") << "{\"guide_seen\": true}";
  fs::create_directories(scratch / "folder");
  PtyProgram program(home, {(scratch / "folder").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("Mistakes in config.toml") != std::string::npos; },
                                 20s))
      << program.output();
  program.send("\x1b");  // the dialog closes; the start goes on
  EXPECT_FALSE(request_seen_within(program, kFirstUpdateCheckAfter + 3s));
  EXPECT_NE(program.output().find("stays off until it is mended"), std::string::npos) << program.output();
  EXPECT_EQ(program.output().find("keeps its default"), std::string::npos) << program.output();
  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0);
}

// Whether the process maps a library of pictures (the SVG renderer and the
// cairo under it).
bool picture_library_in(pid_t pid) {
  const std::string maps = proc_file("/proc/" + std::to_string(pid) + "/maps");
  return maps.find("librsvg") != std::string::npos || maps.find("libcairo") != std::string::npos;
}

TEST(TerminalProgram, ASixelTerminalIsAskedOnceWhenTheBoardOpensAndGetsThePiecesAsPictures) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home/.local/share/quendral");
  std::ofstream(scratch / "home/.local/share/quendral/state.json") << "{\"guide_seen\": true}";
  fs::create_directories(scratch / "folder");
  std::ofstream(scratch / "folder" / "g.pgn") << "[White \"Anna\"]\n[Black \"Bert\"]\n\n1. e4 e5 *\n";
  PtyProgram program(scratch / "home", {(scratch / "folder").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("g.pgn") != std::string::npos; }, 20s))
      << program.output();
  // Started, the program has neither asked the terminal nor mapped a
  // picture library.
  constexpr std::string_view kQuery = "\x1b[16t\x1b[c";
  EXPECT_EQ(program.output().find(kQuery), std::string::npos);
  EXPECT_FALSE(picture_library_in(program.pid()));

  program.send("\x1b[B");  // Down onto g.pgn
  program.send("\x1bk");   // Alt+K
  ASSERT_TRUE(program.read_until([&](const std::string& out) { return out.find(kQuery) != std::string::npos; }, 10s))
      << program.output();
  // The answer of a sixel terminal; then Enter on the game once listed.
  program.send("\x1b[6;16;8t\x1b[?62;4;22c");
  const std::size_t asked = program.output().find(kQuery);
  ASSERT_TRUE(program.read_until(
      [](const std::string& out) { return out.find("Anna") != std::string::npos; }, 10s));
  program.send("\r");
  ASSERT_TRUE(program.read_until(
      [](const std::string& out) { return out.find("\x1bP0;1;0q") != std::string::npos; }, 15s))
      << program.output().substr(asked);
  EXPECT_TRUE(picture_library_in(program.pid()));
  EXPECT_EQ(program.output().find(kQuery, asked + 1), std::string::npos);  // asked once
}

// Whether the process runs: a zombie nobody reaps has ended.
bool process_runs(pid_t pid) {
  const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

// F10 on the board closes it, a second F10 quits: an engine that never
// answers and pays no heed to "quit" goes with the program all the same,
// whether the analysis or the review started it.
TEST(TerminalProgram, AnEngineThatIgnoresQuitEndsWithTheProgram) {
  struct Case {
    const char* what;
    const char* analysis;
    const char* keys_on_the_board;
  };
  for (const Case& c : {Case{"the analysis", "true", ""}, Case{"the review", "false", "g"}}) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir scratch;
    const fs::path home = scratch / "home";
    fs::create_directories(home / ".local/share/quendral");
    std::ofstream(home / ".local/share/quendral/state.json") << "{\"guide_seen\": true}";
    const fs::path engine = scratch / "silent-engine";
    const fs::path pid_file = scratch / "engine.pid";
    std::ofstream(engine) << "#!/bin/sh\necho $$ > '" << pid_file.string() << ".part'\nmv '" << pid_file.string()
                          << ".part' '" << pid_file.string() << "'\nexec sleep 1000\n";
    fs::permissions(engine, fs::perms::owner_all);
    fs::create_directories(home / ".config/quendral");
    std::ofstream(home / ".config/quendral/config.toml")
        << "[search]\nname_roots = [\"" << home.string() << "\"]\ntext_roots = [\"" << home.string() << "\"]\n"
        << "[chess]\nengine = \"" << engine.string() << "\"\nanalysis = " << c.analysis << "\npieces = \"figurines\"\n";
    fs::create_directories(scratch / "folder");
    std::ofstream(scratch / "folder" / "g.pgn") << "[White \"Anna\"]\n[Black \"Bert\"]\n\n1. e4 e5 *\n";
    PtyProgram program(home, {(scratch / "folder").string()});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("g.pgn") != std::string::npos; }, 20s))
        << program.output();
    program.send("\x1b[B");     // Down onto g.pgn
    program.send("\x1b[13~");   // F3
    ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("Anna") != std::string::npos; }, 20s))
        << program.output();
    program.send("\r");
    ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("1.e4") != std::string::npos; }, 20s))
        << program.output();
    program.send(c.keys_on_the_board);
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(pid_file) && std::chrono::steady_clock::now() < give_up)
      program.read_until([](const std::string&) { return false; }, 20ms);
    ASSERT_TRUE(fs::exists(pid_file)) << program.output();
    pid_t engine_pid = 0;
    std::ifstream(pid_file) >> engine_pid;
    ASSERT_GT(engine_pid, 0);
    ASSERT_TRUE(process_runs(engine_pid));

    program.send("\x1b[21~\x1b[21~");  // F10 F10
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(program.wait_exit(20s), 0) << program.output();
    // The engine was killed before the program ended; the quit waited for
    // it a moment only.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_FALSE(process_runs(engine_pid));
    if (process_runs(engine_pid)) ::kill(engine_pid, SIGKILL);
  }
}

TEST(TerminalProgram, RunsAScriptAndTheEditorOutsideTheScreen) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home/.local/share/quendral");
  std::ofstream(scratch / "home/.local/share/quendral/state.json") << "{\"guide_seen\": true}";
  const fs::path folder = scratch / "folder";
  fs::create_directories(folder);
  const std::string here = fs::canonical(folder).string();
  std::ofstream(folder / "a hello.sh") << "#!/bin/sh\necho \"hello from $(pwd -P)\"\n";
  fs::permissions(folder / "a hello.sh", fs::perms::owner_all);
  std::ofstream(folder / "notes.txt") << "text\n";
  // The editor notes its arguments and the folder it runs in.
  const fs::path editor = scratch / "editor.sh";
  const fs::path edited = scratch / "edited";
  std::ofstream(editor) << "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$(pwd -P)\" > '" << edited.string() << "'\n";
  fs::permissions(editor, fs::perms::owner_all);
  testing::ScopedEnv env;
  env.set("EDITOR", editor.string()).unset("VISUAL").set("SHELL", "/bin/sh");

  PtyProgram program(scratch / "home", {folder.string(), folder.string()});
  ASSERT_TRUE(program.started());
  auto seen_after = [&](std::size_t from, const std::string& text) {
    return program.read_until([&](const std::string& out) { return out.find(text, from) != std::string::npos; }, 20s);
  };
  // Coming back asks where the cursor is; the answer lets the frame follow.
  auto come_back = [&](std::size_t from) {
    ASSERT_TRUE(seen_after(from, std::string(term::kEnterAlternateScreen))) << program.output().substr(from);
    const std::size_t back = program.output().find(term::kEnterAlternateScreen, from);
    ASSERT_TRUE(seen_after(back, "\x1b[6n"));
    program.send("\x1b[1;1R");
    ASSERT_TRUE(seen_after(back, "notes.txt")) << "the panels are drawn again";
  };
  ASSERT_TRUE(seen_after(0, "notes.txt")) << program.output();

  // Enter on the script: it runs in the panel's folder, then waits for Enter.
  std::size_t mark = program.output().size();
  program.send("\x1b[B\r");
  ASSERT_TRUE(seen_after(mark, "-- press Enter --")) << program.output().substr(mark);
  const std::string shell_screen = program.output().substr(mark);
  const std::size_t left = shell_screen.find(term::kLeaveAlternateScreen);
  const std::size_t said = shell_screen.find("hello from " + here + "\r\n");
  ASSERT_NE(left, std::string::npos);
  ASSERT_NE(said, std::string::npos) << shell_screen;
  EXPECT_LT(left, said);
  EXPECT_NE(shell_screen.find(here + "> ./'a hello.sh'"), std::string::npos) << shell_screen;
  mark = program.output().size();
  program.send("\r");
  come_back(mark);

  // F4 on the text file: the editor gets its path, in its folder.
  mark = program.output().size();
  program.send("\x1b[B\x1bOS");
  come_back(mark);
  std::ifstream got(edited);
  std::stringstream lines;
  lines << got.rdbuf();
  EXPECT_EQ(lines.str(), here + "/notes.txt\n" + here + "\n");

  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0) << program.output().substr(program.output().size() > 4000 ? program.output().size() - 4000 : 0);
}

// A mistake and a chord given twice in config.toml start the program with
// both problems in front, each with its line; the chord stays with the
// entry that had it first, so F5 still copies.
TEST(TerminalProgram, MistakesInConfigTomlShowAtTheStartAndTheRestWorks) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home/.config/quendral");
  std::ofstream(scratch / "home/.config/quendral/config.toml")
      << "confirm_delete = tru\n[keys]\ncopy = [\"F5\"]\nrename = [\"F5\"]\n";
  fs::create_directories(scratch / "home/.local/share/quendral");
  std::ofstream(scratch / "home/.local/share/quendral/state.json") << "{\"guide_seen\": true}";
  fs::create_directories(scratch / "left");
  fs::create_directories(scratch / "right");
  std::ofstream(scratch / "left" / "peach.txt") << "stone";

  PtyProgram program(scratch / "home", {(scratch / "left").string(), (scratch / "right").string()});
  ASSERT_TRUE(program.started());
  auto seen = [&](std::size_t from, const std::string& text) {
    return program.read_until([&](const std::string& out) { return out.find(text, from) != std::string::npos; }, 20s);
  };
  ASSERT_TRUE(seen(0, "Mistakes in config.toml")) << program.output();
  ASSERT_TRUE(seen(0, "config.toml line 1: not valid TOML")) << program.output();
  ASSERT_TRUE(seen(0, "config.toml line 4: `keys.rename`: F5 is given to both copy and rename")) << program.output();

  // One key at a time, each once the screen has answered the one before.
  auto press = [&](std::string_view key) {
    const std::size_t mark = program.output().size();
    program.send(key);
    ASSERT_TRUE(program.read_until([&](const std::string& out) { return out.size() > mark; }, 20s));
    program.read_until([](const std::string&) { return false; }, 200ms);
  };
  press("\x1b");      // closes the dialog
  press("\x1b[B");    // onto the file below ".."
  const std::size_t mark = program.output().size();
  program.send("\x1b[15~");  // F5
  ASSERT_TRUE(seen(mark, "Copy \"peach.txt\"")) << program.output().substr(mark);
  program.send("\r");
  for (int i = 0; i < 400 && !fs::exists(scratch / "right" / "peach.txt"); ++i) {
    program.read_until([](const std::string&) { return false; }, 50ms);
  }
  EXPECT_TRUE(fs::exists(scratch / "right" / "peach.txt")) << program.output().substr(mark);

  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0) << program.output().substr(mark);
}

// A bad `when` in a user menu written as one inline list is shown at the
// start, named with its field and at its entry's line; F2 then offers every
// entry, the one with the bad `when` among them.
TEST(TerminalProgram, ABadWhenInAnInlineUserMenuIsShownAndTheMenuKeepsItsEntries) {
  testing::ScratchDir scratch;
  const fs::path home = scratch / "home";
  fs::create_directories(home / ".config/quendral");
  std::ofstream(home / ".config/quendral/config.toml")
      << "user_menu = [\n"
         "  { key = \"a\", label = \"Archive it\", command = \"tar cf x.tar %s\" },\n"
         "  { key = \"b\", label = \"Back it up\", command = \"cp -r %s /tmp\", when = \"folder\" },\n"
         "  { key = \"z\", label = \"Zip it\", command = \"zip -r x.zip %s\" },\n"
         "]\n[search]\nname_roots = [\"" << home.string() << "\"]\ntext_roots = [\"" << home.string() << "\"]\n";
  fs::create_directories(home / ".local/share/quendral");
  std::ofstream(home / ".local/share/quendral/state.json") << "{\"guide_seen\": true}";
  fs::create_directories(scratch / "folder");

  PtyProgram program(home, {(scratch / "folder").string(), (scratch / "folder").string()});
  ASSERT_TRUE(program.started());
  auto seen = [&](std::size_t from, const std::string& text) {
    return program.read_until([&](const std::string& out) { return out.find(text, from) != std::string::npos; }, 20s);
  };
  ASSERT_TRUE(seen(0, "Mistakes in config.toml")) << program.output();
  ASSERT_TRUE(seen(0, "config.toml line 3: `user_menu.when` must be one of `file` or `git`")) << program.output();

  program.send("\x1b");  // closes the dialog
  program.read_until([](const std::string&) { return false; }, 300ms);
  const std::size_t mark = program.output().size();
  program.send("\x1bOQ");  // F2
  ASSERT_TRUE(seen(mark, "User menu")) << program.output().substr(mark);
  for (const char* label : {"Archive it", "Back it up", "Zip it"})
    EXPECT_TRUE(seen(mark, label)) << label << "\n" << program.output().substr(mark);

  program.send("\x1b");  // closes the menu
  program.read_until([](const std::string&) { return false; }, 300ms);
  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0) << program.output().substr(mark);
}

// A file that binds a key under an action's earlier name beside its own
// name keeps both: the start leaves the file as it is, and the key works.
TEST(TerminalProgram, AKeyGivenUnderAnEarlierActionNameBesideTheNewOneKeepsWorking) {
  testing::ScratchDir scratch;
  const fs::path home = scratch / "home";
  const fs::path config = home / ".config/quendral/config.toml";
  fs::create_directories(config.parent_path());
  const std::string text = "[search]\nname_roots = [\"" + home.string() + "\"]\ntext_roots = [\"" + home.string() +
                           "\"]\n[keys]\nmkdir = [\"F7\"]   # classic\nnew_folder = [\"Ctrl+N\"]  # extra\n";
  std::ofstream(config) << text;
  fs::create_directories(home / ".local/share/quendral");
  std::ofstream(home / ".local/share/quendral/state.json") << "{\"guide_seen\": true}";
  fs::create_directories(scratch / "left");

  PtyProgram program(home, {(scratch / "left").string(), (scratch / "left").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("UP--DIR") != std::string::npos; }, 20s))
      << program.output();
  std::ifstream in(config);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);

  program.send("\x1b[18~");  // F7
  program.read_until([](const std::string&) { return false; }, 500ms);
  program.send("plums\r");
  for (int i = 0; i < 200 && !fs::is_directory(scratch / "left/plums"); ++i)
    program.read_until([](const std::string&) { return false; }, 50ms);
  EXPECT_TRUE(fs::is_directory(scratch / "left/plums")) << program.output();

  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0);
}

// A process id that no process has: a child's, once it has ended.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(TerminalProgram, AStartClearsTheHalfWrittenFilesThatEndedRunsLeftInItsOwnFolders) {
  // A run killed between the writing of a new state.json and its rename
  // leaves the new file beside the old; nothing else takes it away.
  testing::ScratchDir scratch;
  const fs::path home = scratch / "home";
  const fs::path data = home / ".local/share/quendral";
  const fs::path cache = home / ".cache/quendral";
  const fs::path config = home / ".config/quendral";
  for (const fs::path& folder : {data, cache, config, data / "inner"}) fs::create_directories(folder);
  std::ofstream(data / "state.json") << "{\"guide_seen\": true}";
  fs::create_directories(scratch / "left");
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getpid());
  struct Leftover {
    fs::path path;
    bool old;
    bool goes;
  };
  const Leftover leftovers[] = {
      {data / ("state.json." + dead + "-0.tmp"), true, true},
      {cache / ("index.addr." + dead + "-12.tmp"), true, true},
      {config / ("config.toml." + dead + "-3.tmp"), true, true},
      // Its process may still be writing it.
      {data / ("state.json." + alive + "-0.tmp"), true, false},
      // Younger than any write takes: kept for a later start.
      {data / ("state.json." + dead + "-1.tmp"), false, false},
      // Not one of the three folders themselves.
      {data / "inner" / ("state.json." + dead + "-2.tmp"), true, false},
      // Not names an atomic write gives.
      {data / ("notes." + dead + ".tmp"), true, false},
      {data / ("state.json." + dead + "-x.tmp"), true, false},
      {data / ("state.json." + dead + "-4.tmpx"), true, false},
      {data / ("." + dead + "-4.tmp"), true, false},
  };
  const struct timespec two_minutes_ago[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  for (const Leftover& l : leftovers) {
    std::ofstream(l.path) << "{\"half\":";
    if (l.old) {
      ASSERT_EQ(::utimensat(AT_FDCWD, l.path.c_str(), two_minutes_ago, 0), 0) << l.path;
    }
  }

  PtyProgram program(home, {(scratch / "left").string(), (scratch / "left").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("UP--DIR") != std::string::npos; }, 20s))
      << program.output();
  // The clearing runs once the start has settled, as a job of its own.
  auto all_gone = [&] {
    for (const Leftover& l : leftovers)
      if (l.goes && fs::exists(l.path)) return false;
    return true;
  };
  for (int i = 0; i < 200 && !all_gone(); ++i) program.read_until([](const std::string&) { return false; }, 50ms);
  for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(l.path), !l.goes) << l.path;

  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0);
}

// A run that ended in the middle of an e-book conversion and of an OCR
// leaves a work folder in the cache for each, with what calibre made and
// the pages OCRmyPDF kept in its temporary folder: the next start removes
// both, and what a process that runs still owns stays.
TEST(TerminalProgram, AStartClearsTheWorkFoldersOfConversionsThatAnEndedRunLeft) {
  testing::ScratchDir scratch;
  const fs::path home = scratch / "home";
  const fs::path cache = home / ".cache/quendral";
  const fs::path system_temp = scratch / "tmp";
  for (const fs::path& folder : {home / ".local/share/quendral", home / ".config/quendral", scratch / "bin",
                                 scratch / "left", system_temp})
    fs::create_directories(folder);
  std::ofstream(home / ".local/share/quendral/state.json") << "{\"guide_seen\": true}";
  std::ofstream(home / ".config/quendral/config.toml")
      << "[search]\nname_roots = [\"" << home.string() << "\"]\ntext_roots = [\"" << home.string()
      << "\"]\n\n[preview]\nebooks = true\ncontainer = \"off\"\n\n[keys]\nconvert_ebook = [\"Alt+J\"]\n";
  // The tools' stand-ins write part of their work and then work on until
  // they are killed; each notes its process id.
  const fs::path calibre_pid = scratch / "calibre.pid";
  const fs::path ocr_pid = scratch / "ocrmypdf.pid";
  std::ofstream(scratch / "bin/ebook-convert")
      << "#!/bin/sh\nprintf 'half a book' > \"$2\"\necho $$ > '" << calibre_pid.string() << "'\nexec sleep 60\n";
  std::ofstream(scratch / "bin/ocrmypdf")
      << "#!/bin/sh\nd=$(mktemp -d \"${TMPDIR:-/tmp}/ocrmypdf.io.XXXXXXXX\")\nhead -c 70000 /dev/zero > "
         "\"$d/000001_ocr.png\"\necho $$ > '"
      << ocr_pid.string() << "'\nexec sleep 60\n";
  for (const char* tool : {"ebook-convert", "ocrmypdf"}) ::chmod((scratch / "bin" / tool).c_str(), 0755);
  std::ofstream(scratch / "left/Book.mobi") << "a mobipocket book";
  std::ofstream(scratch / "left/scan.pdf") << "%PDF-1.4 scanned";
  testing::ScopedEnv env;
  env.prepend_path(scratch / "bin").set("TMPDIR", system_temp.string());
  auto pid_in = [](const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
  };
  // The program's output read meanwhile, until a stand-in has noted its id.
  auto noted = [&](PtyProgram& program, const fs::path& file) {
    for (int i = 0; i < 400 && pid_in(file) <= 0; ++i) program.read_until([](const std::string&) { return false; }, 50ms);
    return pid_in(file) > 0;
  };

  {
    PtyProgram program(home, {(scratch / "left").string(), (scratch / "left").string()});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("scan.pdf") != std::string::npos; }, 20s))
        << program.output();
    // Each key's screen awaited in what came after it.
    auto after_keys = [&](std::string_view keys, std::string_view shown) {
      const std::size_t from = program.output().size();
      program.send(keys);
      return program.read_until([&](const std::string& out) { return out.find(shown, from) != std::string::npos; },
                                20s);
    };
    // Down to Book.mobi, Alt+J, EPUB, Enter on the question.
    ASSERT_TRUE(after_keys("\x1b[B\x1bj", "EPUB")) << program.output();
    ASSERT_TRUE(after_keys("1", "calibre")) << program.output();
    program.send("\r");
    ASSERT_TRUE(noted(program, calibre_pid)) << program.output();
    // Down to scan.pdf, Alt+P, Enter on the question.
    ASSERT_TRUE(after_keys("\x1b[B\x1bp", "OCRmyPDF")) << program.output();
    program.send("\r");
    ASSERT_TRUE(noted(program, ocr_pid)) << program.output();
    program.signal(SIGKILL);
    program.wait_exit(20s);
  }
  for (const fs::path& file : {calibre_pid, ocr_pid}) ::kill(pid_in(file), SIGKILL);

  // A minute old: no process of another process-id space can own them.
  const struct timespec two_minutes_ago[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  std::vector<fs::path> left;
  for (const char* area : {"ebooks", "ocr"})
    for (const auto& entry : fs::directory_iterator(cache / area)) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 2u);
  const fs::path alive = cache / "ebooks" / (std::to_string(::getpid()) + "-0");
  fs::create_directories(alive);
  std::ofstream(alive / "out.epub") << "being made";
  for (const fs::path& folder : {left[0], left[1], alive})
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), two_minutes_ago, 0), 0) << folder;

  PtyProgram program(home, {(scratch / "left").string(), (scratch / "left").string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.read_until([](const std::string& out) { return out.find("UP--DIR") != std::string::npos; }, 20s))
      << program.output();
  // The clearing runs once the start has settled, as a job of its own.
  auto cleared = [&] { return !fs::exists(left[0]) && !fs::exists(left[1]); };
  for (int i = 0; i < 200 && !cleared(); ++i) program.read_until([](const std::string&) { return false; }, 50ms);
  EXPECT_FALSE(fs::exists(left[0])) << left[0];
  EXPECT_FALSE(fs::exists(left[1])) << left[1];
  EXPECT_TRUE(fs::exists(alive / "out.epub"));
  // OCRmyPDF's pages were in its work folder, not in the system's.
  EXPECT_TRUE(fs::is_empty(system_temp));
  program.send("\x1b[21~");  // F10
  EXPECT_EQ(program.wait_exit(20s), 0);
}

struct PipedRun {
  int status = -1;
  std::string out, err;
};

// Runs the program with standard output and standard error into pipes.
PipedRun run_piped(const fs::path& home, const fs::path& folder) {
  PipedRun run;
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return run;
  const ChildEnvironment environment(home);
  char* const argv[] = {const_cast<char*>("quendral"), nullptr};
  pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(QUENDRAL_BINARY, argv, environment.get());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  auto slurp = [](int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
  };
  run.out = slurp(out_pipe[0]);
  run.err = slurp(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(TerminalProgram, RefusesToStartWhenStandardOutputIsNoTerminal) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home");
  PipedRun run = run_piped(scratch / "home", scratch.path());
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(run.err.starts_with("quendral: failed to initialize terminal")) << run.err;
  EXPECT_EQ(run.out, "") << "the terminal is left as it was";
  // Nothing of the program stays behind: no search helper indexing from its home.
  EXPECT_TRUE(testing::helpers_of(scratch / "home").empty());
  testing::end_helpers_of(scratch / "home");
}

// Only a config.toml that cannot be read as text stops the start: one line
// on standard error, status 2, and at once (a pipe does not hold the start
// up, a device does not fill the memory).
TEST(TerminalProgram, AConfigTomlThatCannotBeReadEndsWithStatus2) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* why;
  } cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, ": It is a folder\n"},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, " is not a plain file: not read\n"},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, " is not a plain file: not read\n"},
      {"not UTF-8", [](const fs::path& p) { std::ofstream(p) << "language = \"d\xE9\"\n"; },
       ": stream did not contain valid UTF-8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir scratch;
    const fs::path config = scratch / "home" / ".config" / "quendral" / "config.toml";
    fs::create_directories(config.parent_path());
    c.make(config);
    PipedRun run = run_piped(scratch / "home", scratch.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quendral: config: " + config.string() + c.why);
    EXPECT_EQ(run.out, "");
  }
}

TEST(PanelStartPath, ArgumentsTildeAndTheCurrentFolder) {
  testing::ScratchDir scratch;
  fs::create_directories(scratch / "home" / "docs");
  fs::create_directories(scratch / "cwd" / "sub");
  testing::ScopedEnv env;
  env.only_home((scratch / "home").string());
  const fs::path cwd = fs::canonical(scratch / "cwd");
  EXPECT_EQ(panel_start_path({}, cwd, 0), cwd);
  EXPECT_EQ(panel_start_path({"sub"}, cwd, 0), cwd / "sub");
  EXPECT_EQ(panel_start_path({"sub"}, cwd, 1), cwd);
  EXPECT_EQ(panel_start_path({"sub", "~/docs"}, cwd, 1), fs::canonical(scratch / "home" / "docs"));
  EXPECT_EQ(panel_start_path({"sub/../missing"}, cwd, 0), cwd / "sub/../missing");  // kept as given
}

}  // namespace
}  // namespace quendral
