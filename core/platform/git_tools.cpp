/*
 * Builds a table of git tools for a platform and turns one entry plus a folder into a command
 * line. git_tool_command goes through the entry's programs in order and asks resolve_tool_program
 * whether each is present, by a lookup of the name or by expanding and checking a path. The first
 * that resolves is used, with the folder written into the entry's arguments. Nothing is started
 * here: the caller gets the command only.
 */
#include "core/platform/git_tools.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/base/utf8.h"
#include "core/platform/find_program.h"

namespace quendral {

std::vector<GitTool> known_git_tools(std::string_view platform) {
  const bool android = platform == "android";
  const bool windows = platform == "windows";
  std::vector<GitTool> tools = {
      {"lazygit", {"lazygit"}, {}, false},
      {"gitui", {"gitui"}, {}, false},
      {"tig", {"tig"}, {}, false},
  };
  if (android) return tools;
  tools.push_back({"GitHub Desktop",
                   {windows ? "%LOCALAPPDATA%\\GitHubDesktop\\GitHubDesktop.exe" : "github-desktop"},
                   {"--cli-open={dir}"},
                   true});
  tools.push_back(
      {"GitKraken", {windows ? "%LOCALAPPDATA%\\gitkraken\\gitkraken.exe" : "gitkraken"}, {"-p", "{dir}"}, true});
  tools.push_back({"Sublime Merge",
                   windows ? std::vector<std::string>{"smerge", "C:\\Program Files\\Sublime Merge\\smerge.exe"}
                           : std::vector<std::string>{"smerge", "/opt/sublime_merge/sublime_merge"},
                   {"{dir}"},
                   true});
  if (windows) {
    tools.push_back({"Fork", {"%LOCALAPPDATA%\\Fork\\current\\Fork.exe", "%LOCALAPPDATA%\\Fork\\Fork.exe"}, {"{dir}"}, true});
    tools.push_back({"Sourcetree", {"%LOCALAPPDATA%\\SourceTree\\SourceTree.exe"}, {"-f", "{dir}"}, true});
    tools.push_back({"git gui", {"git-gui"}, {}, true});
  } else {
    tools.push_back({"gitg", {"gitg"}, {}, true});
    tools.push_back({"git-cola", {"git-cola"}, {}, true});
    tools.push_back({"git gui",
                     {"git-gui", "/usr/lib/git-core/git-gui", "/usr/libexec/git-core/git-gui",
                      "/usr/local/libexec/git-core/git-gui", "/usr/pkg/libexec/git-core/git-gui"},
                     {},
                     true});
  }
  tools.push_back({"gitk", {"gitk"}, {}, true});
  return tools;
}

std::optional<std::string> resolve_tool_program(std::string_view candidate) {
  // A separator of either kind makes the candidate a path; a bare name is looked up as it stands,
  // so a percent sign in it is not expanded.
  if (candidate.find_first_of("/\\") == std::string_view::npos) {
    if (find_program(candidate)) return std::string(candidate);
    return std::nullopt;
  }
  std::string path(candidate);
  std::size_t from = 0;
  while (true) {
    const std::size_t open = path.find('%', from);
    if (open == std::string::npos) break;
    const std::size_t close = path.find('%', open + 1);
    // A percent sign without a partner stays in the path as plain text.
    if (close == std::string::npos) break;
    const std::string name = path.substr(open + 1, close - open - 1);
    const char* value = std::getenv(name.c_str());
    // One unset variable rules out the whole candidate, and git_tool_command then goes on to the
    // tool's next one.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    path.replace(open, close - open + 1, value);
    from = open + std::string_view(value).size();
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return path;
}

std::optional<GitToolCommand> git_tool_command(const GitTool& tool, const std::filesystem::path& folder) {
  for (const std::string& candidate : tool.programs) {
    std::optional<std::string> program = resolve_tool_program(candidate);
    if (!program) continue;
    GitToolCommand out{*program, {}, tool.label, tool.desktop};
    const std::string dir = to_valid_utf8(folder.native());
    for (std::string argument : tool.arguments) {
      // Resuming behind the inserted folder keeps the loop finite when the folder's own name
      // contains "{dir}". For "/src", "--cli-open={dir}" becomes "--cli-open=/src".
      for (std::size_t at = argument.find("{dir}"); at != std::string::npos; at = argument.find("{dir}", at + dir.size()))
        argument.replace(at, 5, dir);
      out.arguments.push_back(std::move(argument));
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace quendral
