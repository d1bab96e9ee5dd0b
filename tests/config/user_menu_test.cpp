/*
 * Checks the user menu from the stored command to the line handed to the shell, along with the
 * built-in entries, the sample block written into the config and the scripts folder. File names
 * reach the shell as variables and arguments, apart from the command text, or are quoted when a
 * script line is built. The file tests work in a scratch folder with real links and permissions,
 * because the results depend on both.
 */
#include "core/config/builtin_user_menu.h"
#include "core/config/user_command_line.h"
#include "core/config/user_menu_block.h"
#include "core/config/user_scripts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// text is on disk before the next step looks at it.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(UserCommandLine, FillsTheEscapesWithReferences) {
  const fs::path folder = "/data/my files";
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* command;
    std::optional<fs::path> item;
    // When not empty, these replace the item for "%s" and are passed with their full paths.
    std::vector<fs::path> marked;
    const char* expected;
    // What "$@" and "$*" stand for. It is filled even when the command has no "%s".
    std::vector<std::string> arguments;
    // Only the variables the command refers to.
    Env environment;
  };
  // "%f" becomes a reference to a variable, so a quote or a space in a name is never parsed as
  // shell code. The name "-rf" turns into "./-rf", or rm would take it for options. "/" has no
  // last part and stays whole. Without an item "%f" leaves nothing behind, "%%" gives one "%", and
  // an unknown "%x" or a final "%" is kept. Inside double quotes "%s" becomes "$*", which joins
  // the names into the quoted text.
  const std::vector<Case> cases = {
      {"rm %f", fs::path("/data/-rf"), {}, "rm \"${QUENDRAL_ITEM}\"", {"./-rf"}, {{"QUENDRAL_ITEM", "./-rf"}}},
      {"cat %f", fs::path("/data/it's"), {}, "cat \"${QUENDRAL_ITEM}\"", {"it's"}, {{"QUENDRAL_ITEM", "it's"}}},
      {"zip x %s", fs::path("/data/it's"), {}, "zip x \"$@\"", {"it's"}, {}},
      {"zip x %s", fs::path("/data/a"), {"/data/b c", "/data/d"}, "zip x \"$@\"", {"/data/b c", "/data/d"}, {}},
      {"cd %d", std::nullopt, {}, "cd \"${QUENDRAL_FOLDER}\"", {}, {{"QUENDRAL_FOLDER", "/data/my files"}}},
      {"echo %f.", std::nullopt, {}, "echo .", {}, {}},
      {"100%% %x 5%", std::nullopt, {}, "100% %x 5%", {}, {}},
      {"ls %f", fs::path("/"), {}, "ls \"${QUENDRAL_ITEM}\"", {"/"}, {{"QUENDRAL_ITEM", "/"}}},
      // Inside quotes the reference joins the quoted text; single quotes are
      // closed around it; a "%" after a backslash stays.
      {"echo \"<%f> %s\"", fs::path("/data/a"), {}, "echo \"<${QUENDRAL_ITEM}> $*\"", {"a"}, {{"QUENDRAL_ITEM", "a"}}},
      {"echo '%f'", fs::path("/data/a"), {}, "echo ''\"${QUENDRAL_ITEM}\"''", {"a"}, {{"QUENDRAL_ITEM", "a"}}},
      {"echo \\%f \"\\\"%d\"", fs::path("/data/a"), {}, "echo \\%f \"\\\"${QUENDRAL_FOLDER}\"", {"a"},
       {{"QUENDRAL_FOLDER", "/data/my files"}}},
  };
  for (const Case& c : cases) {
    const UserCommandLine line = expand_user_command(c.command, c.item, c.marked, folder);
    EXPECT_EQ(line.command, c.expected) << c.command;
    EXPECT_EQ(line.arguments, c.arguments) << c.command;
    EXPECT_EQ(line.environment, c.environment) << c.command;
  }
}

TEST(BuiltinUserMenu, FollowsWhatTheMachineHas) {
  auto machine = [](std::string platform, std::set<std::string> installed) {
    MenuMachine m;
    m.platform = std::move(platform);
    // The set is captured by value because the function outlives this call.
    m.is_installed = [installed](std::string_view name) { return installed.contains(std::string(name)); };
    return m;
  };
  // Only shasum is there for checksums, so the entry needs "-a 256". The terminal entry appears
  // because the X display is set, although the Wayland one is empty.
  MenuMachine linux_box = machine("linux", {"shasum", "git", "foot", "xterm"});
  linux_box.wayland_display = "";
  linux_box.display = ":0";
  auto entries = make_builtin_menu(linux_box);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].command, "nohup foot >/dev/null 2>&1 &");
  EXPECT_EQ(entries[1].command, "shasum -a 256 -- %f");
  EXPECT_EQ(entries[1].when, UserCommandWhen::file);
  EXPECT_EQ(entries[2].command, "git status");

  // The configured terminal may carry arguments: just "foot" is installed, so the check looks at
  // the program's name while the whole text goes into the command. A terminal that isn't installed
  // falls back to the detected one.
  linux_box.terminal = "foot --server";
  EXPECT_EQ(make_builtin_menu(linux_box)[0].command, "nohup foot --server >/dev/null 2>&1 &");
  linux_box.terminal = "missing-term";
  EXPECT_EQ(make_builtin_menu(linux_box)[0].command, "nohup foot >/dev/null 2>&1 &");

  // Both checksum tools are installed, and this platform's own sha256 is preferred.
  MenuMachine bsd = machine("freebsd", {"sha256", "sha256sum", "git", "xterm"});
  entries = make_builtin_menu(bsd);
  ASSERT_EQ(entries.size(), 2u) << "no display: no terminal";
  EXPECT_EQ(entries[0].command, "sha256 -- %f");

  // A display and xterm are both there, yet no terminal is offered on this platform.
  MenuMachine termux = machine("android", {"sha256sum", "xterm"});
  termux.display = ":0";
  entries = make_builtin_menu(termux);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].command, "sha256sum -- %f");
}

TEST(UserMenuBlock, AddsTheBlockOnceAndKeepsALinkedConfig) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "dotfiles");
  write_text(dir / "dotfiles/config.toml", "theme = \"nc\"");  // no final newline
  fs::create_symlink(dir / "dotfiles/config.toml", dir / "config.toml");
  const std::vector<UserCommand> builtin = {{"h", "SHA-256 of the file", "sha256sum -- %f", true, UserCommandWhen::file}};

  auto first = add_user_menu_block_at(dir / "config.toml", builtin);
  ASSERT_TRUE(first) << first.error().msg().key;
  // Renaming a new file over this path would replace the link and leave the dotfile unchanged, so
  // the text must go to the link's target.
  EXPECT_TRUE(fs::is_symlink(dir / "config.toml")) << "the link stays a link";
  const std::string text = read_text(dir / "dotfiles/config.toml");
  // The missing final newline has to be added first, or the block would start on the theme's line.
  EXPECT_TRUE(text.starts_with("theme = \"nc\"\n\n# F2, the user menu.")) << text;
  EXPECT_NE(text.find("# when = \"file\"\n"), std::string::npos);
  EXPECT_NE(text.find("# command = \"zip -r marked.zip %s\"\n"), std::string::npos);
  EXPECT_NE(text.find("\n#\n# [[user_menu]]\n# key = \"z\""), std::string::npos) << text;

  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), first.value().line);
  // The reported line counts from 1, hence the subtraction, and leads to the header of an entry.
  EXPECT_EQ(lines[first.value().line - 1], "# [[user_menu]]");

  // The block's own commented text counts as a mention, so a second call finds it and only reports
  // its line.
  auto second = add_user_menu_block_at(dir / "config.toml", builtin);
  ASSERT_TRUE(second);
  EXPECT_EQ(read_text(dir / "dotfiles/config.toml"), text) << "written once";
  EXPECT_EQ(second.value().line, first.value().line);

  // An indented comment is enough to count as a mention, but a longer key that merely starts with
  // the same letters is not.
  EXPECT_EQ(user_menu_mentioned("a = 1\n  # user_menu = []\n"), 1u);
  EXPECT_FALSE(user_menu_mentioned("user_menus = 1\n"));
}

TEST(UserScripts, ListsRunnableFilesAndRefusesWhatLeadsOut) {
  testing::ScratchDir dir;
  // With an empty umask nothing is masked out, so the 0700 below must come from
  // make_scripts_folder itself.
  testing::ScopedUmask umask(0);
  auto made = make_scripts_folder(dir / "conf/scripts");
  ASSERT_TRUE(made);
  EXPECT_EQ(testing::mode_of(dir / "conf/scripts") & 07777u, 0700u) << "no one else may put a script there";

  const fs::path scripts = dir / "conf/scripts";
  write_text(scripts / "tidy.sh", "#!/bin/sh\n");
  fs::permissions(scripts / "tidy.sh", fs::perms::owner_all);
  // Runnable like tidy.sh, so only the leading dot can keep it off the list. The text file lacks
  // the execute permission, and the folder is no file.
  write_text(scripts / ".hidden", "#!/bin/sh\n");
  fs::permissions(scripts / ".hidden", fs::perms::owner_all);
  write_text(scripts / "notes.txt", "");
  fs::create_directory(scripts / "tools");
  write_text(dir / "elsewhere.sh", "#!/bin/sh\n");
  fs::permissions(dir / "elsewhere.sh", fs::perms::owner_all);
  fs::create_symlink(dir / "elsewhere.sh", scripts / "away");

  // Sorted by name. The link is listed although it leads out of the folder; it is refused later,
  // when its command is built.
  EXPECT_EQ(list_user_scripts_in(scripts), (std::vector<fs::path>{scripts / "away", scripts / "tidy.sh"}));

  auto line = user_script_command(scripts, scripts / "tidy.sh", {"/data/a b", "/data/c"});
  ASSERT_TRUE(line);
  // The script is given by its resolved path, and only the argument with a space gets quotes.
  EXPECT_EQ(line.value(), fs::canonical(scripts / "tidy.sh").string() + " '/data/a b' /data/c");

  auto refused = user_script_command(scripts, scripts / "away", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().msg().key, "err.not_quendral_script");
  // Without a known scripts folder nothing can be inside it, so even an existing script is
  // refused.
  EXPECT_FALSE(user_script_command(std::nullopt, scripts / "tidy.sh", {}));
  EXPECT_FALSE(user_script_command(scripts, scripts / "gone.sh", {}));
}

}  // namespace
}  // namespace quendral
