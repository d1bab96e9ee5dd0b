#pragma once
// The git tools the program knows how to open a repository in: terminal
// programs (lazygit, gitui, tig) and desktop ones with a window of their
// own; which of their programs is installed, and the command for a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct GitTool {
  std::string label;                  // as shown, and as the setting names it
  std::vector<std::string> programs;  // bare names or paths with %NAME% references, tried in order
  std::vector<std::string> arguments; // "{dir}" stands for the repository folder
  bool desktop = false;               // opens a window of its own
};

struct GitToolCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::string label;
  bool desktop = false;
  bool operator==(const GitToolCommand&) const = default;
};

// The table for "android" (Termux: the terminal tools only), "windows", or
// any other system.
std::vector<GitTool> known_git_tools(std::string_view platform);

// A bare name found on PATH (given back as it is), or a path that exists once
// its %NAME% references are expanded; none otherwise.
std::optional<std::string> resolve_tool_program(std::string_view candidate);

// The first installed program of the tool with its arguments for `folder`.
std::optional<GitToolCommand> git_tool_command(const GitTool& tool, const std::filesystem::path& folder);

}  // namespace quendral
