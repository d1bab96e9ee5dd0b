/*
 * Checks how a program name is turned into a full path, using small executable scripts in a
 * scratch folder instead of the programs installed on the machine. Most tests pass the search
 * path, a sandbox flag and a host root straight to the lookup, so the real environment plays no
 * part; one test sets PATH itself. Expectations are interleaved with file creation, and a program
 * made later often changes the answer to the same query, so the order of statements matters. The
 * last test covers the sandbox id, which is worked out from a variable's value and an info file.
 */
#include "core/platform/find_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/platform/platform_facts.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class FindProgram : public ::testing::Test {
 protected:
  // The text is written before the mode is set, because a read-only file could not then be opened
  // for writing by an ordinary user. Setting the permissions replaces them outright, so the umask
  // has no say in the result.
  fs::path file(const std::string& rel, fs::perms mode) {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, mode);
    return p;
  }
  fs::path tool(const std::string& rel) { return file(rel, fs::perms::owner_all); }
  std::string dir(const std::string& rel) {
    fs::create_directories(root_ / rel);
    return (root_ / rel).string();
  }

  testing::ScratchDir scratch_;
  // Must stay below scratch_: members are initialised in declaration order, and this one reads the
  // scratch path.
  const fs::path root_ = scratch_.path();
};

TEST_F(FindProgram, SearchesAbsolutePathEntriesInOrder) {
  const std::string a = dir("a"), b = dir("b");
  const fs::path in_b = tool("b/prog");
  // The doubled colon makes an empty entry between the two folders; it must not end the search
  // before b is reached.
  EXPECT_EQ(find_program_in("prog", {a + "::" + b, false, {}}), in_b);
  EXPECT_EQ(find_program_in("prog", {":" + b + ":", false, {}}), in_b);
  // Made only now, so the checks above saw a/ without the program. From here both folders hold it
  // and the order of entries alone decides.
  const fs::path in_a = tool("a/prog");
  EXPECT_EQ(find_program_in("prog", {a + ":" + b, false, {}}), in_a);
  EXPECT_EQ(find_program_in("prog", {b + ":" + a, false, {}}), in_b);
  EXPECT_EQ(find_program_in("missing", {a + ":" + b, false, {}}), std::nullopt);
  EXPECT_EQ(find_program_in("prog", {std::nullopt, false, {}}), std::nullopt);
  // Joining an empty name to a folder would give the folder itself, so it must find nothing.
  EXPECT_EQ(find_program_in("", {a + ":" + b, false, {}}), std::nullopt);
}

TEST_F(FindProgram, PassesOverWhatCannotBeRun) {
  const std::string a = dir("a"), b = dir("b");
  const fs::path good = tool("b/prog");
  const std::string path = a + ":" + b;
  // Each of these stands in a/ under the name "prog"; b/prog is the real one.
  file("a/plain", fs::perms::owner_read | fs::perms::owner_write);
  // The rename keeps the mode, so a/prog is now a file with read and write permission only.
  fs::rename(root_ / "a/plain", root_ / "a/prog");
  EXPECT_EQ(find_program_in("prog", {path, false, {}}), good) << "a file without execute permission";
  fs::remove(root_ / "a/prog");

  // With mode 0755 a folder has its execute bits set, so testing those bits alone would accept it.
  fs::create_directory(root_ / "a/prog");
  ::chmod((root_ / "a/prog").c_str(), 0755);
  EXPECT_EQ(find_program_in("prog", {path, false, {}}), good) << "a folder";
  fs::remove(root_ / "a/prog");

  fs::create_symlink(root_ / "nowhere", root_ / "a/prog");
  EXPECT_EQ(find_program_in("prog", {path, false, {}}), good) << "a broken link";
  fs::remove(root_ / "a/prog");

  // A link to a program counts, and the answer is the link's own path.
  fs::create_symlink(good, root_ / "a/prog");
  EXPECT_EQ(find_program_in("prog", {path, false, {}}), root_ / "a/prog");
}

TEST_F(FindProgram, NeverSearchesRelativeEntries) {
  tool("bin/prog");
  const fs::path before = fs::current_path();
  // From here "bin" and "./bin" both lead to the program, so finding nothing shows that the
  // entries were skipped, not that they missed.
  fs::current_path(root_);
  const auto found = find_program_in("prog", {"bin:./bin:.", false, {}});
  const auto found_with_absolute = find_program_in("prog", {"bin:" + (root_ / "bin").string(), false, {}});
  // The working folder belongs to the whole process, so it is put back before the results are
  // checked.
  fs::current_path(before);
  EXPECT_EQ(found, std::nullopt);
  EXPECT_EQ(found_with_absolute, root_ / "bin/prog");
}

TEST_F(FindProgram, SandboxAddsTheHostFoldersAfterPath) {
  const fs::path host = root_ / "host";
  const std::string a = dir("a");
  const fs::path local = tool("host/usr/local/bin/prog");
  EXPECT_EQ(find_program_in("prog", {a, true, host}), local);
  EXPECT_EQ(find_program_in("prog", {a, false, host}), std::nullopt) << "outside a sandbox";
  // Files are added from the lowest priority to the highest, so each new one must displace the
  // answer before it.
  const fs::path usr = tool("host/usr/bin/prog");
  EXPECT_EQ(find_program_in("prog", {a, true, host}), usr) << "usr/bin comes before usr/local/bin";
  EXPECT_EQ(find_program_in("prog", {std::nullopt, true, host}), usr) << "also without PATH";
  const fs::path own = tool("a/prog");
  EXPECT_EQ(find_program_in("prog", {a, true, host}), own) << "PATH comes first";
}

TEST_F(FindProgram, GamesFolderComesAfterPath) {
  const std::string a = dir("a");
  const fs::path games = dir("games");
  file("games/plain", fs::perms::owner_read);
  EXPECT_EQ(find_game_program_in("plain", {a, false, {}}, games), std::nullopt) << "not executable";
  const fs::path game = tool("games/prog");
  // The plain lookup misses the program, which shows that the next answer comes from the games
  // folder.
  EXPECT_EQ(find_program_in("prog", {a, false, {}}), std::nullopt);
  EXPECT_EQ(find_game_program_in("prog", {a, false, {}}, games), game);
  EXPECT_EQ(find_game_program_in("prog", {std::nullopt, false, {}}, games), game) << "also without PATH";
  EXPECT_EQ(find_game_program_in("", {a, false, {}}, games), std::nullopt);
  const fs::path own = tool("a/prog");
  EXPECT_EQ(find_game_program_in("prog", {a, false, {}}, games), own) << "PATH comes first";
}

TEST_F(FindProgram, ReadsPathFromTheEnvironment) {
  const fs::path prog = tool("b/quendral-test-prog");
  testing::ScopedEnv env;
  env.set("PATH", "relative:" + (root_ / "b").string());
  EXPECT_EQ(find_program("quendral-test-prog"), prog);
}

TEST_F(FindProgram, SandboxNeedsTheVariableAndTheInfoFile) {
  const fs::path info = file("flatpak-info", fs::perms::owner_read);
  const fs::path folder = dir("info-folder");
  const std::string bad_utf8 = "org.\xff";
  struct Case {
    // Null stands for an unset variable, which differs from one set to an empty string.
    const char* env;
    fs::path info;
    std::optional<std::string> want;
  };
  // The info file holds only the script line that file() writes, yet the first row expects the
  // variable's value: the id comes from the variable, and the file only has to be there as a file,
  // not a folder. The last row's byte 0xff can't occur in UTF-8, so that id is refused.
  const Case cases[] = {
      {"org.example.Q", info, "org.example.Q"},
      {"", info, ""},  // empty, yet inside a sandbox
      {nullptr, info, std::nullopt},
      {"org.example.Q", root_ / "missing", std::nullopt},
      {"org.example.Q", folder, std::nullopt},
      {bad_utf8.c_str(), info, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(flatpak_app_id_from(c.env, c.info), c.want) << (c.env ? c.env : "(unset)") << " " << c.info;
}

}  // namespace
}  // namespace quendral
