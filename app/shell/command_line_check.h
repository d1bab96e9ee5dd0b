#pragma once
// The check of the whole command line before any one-shot command runs or
// the terminal program starts. It knows the options that may stand first and
// the values some of them accept; a refused command line comes back as the
// lines of its error, still as catalog messages, so the caller renders them
// in the UI language.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"

namespace quendral {

// One line of a refused command line. The first line carries the
// "quendral: " prefix; the suggestion lines after it do not.
struct CommandLineLine {
  Message message;
  bool prefixed = false;
  bool operator==(const CommandLineLine&) const = default;
};

using CommandLineError = std::vector<CommandLineLine>;

// An option that may stand first, with the values it accepts (empty: none
// that are checked). The rows are in the order in which they are offered as
// suggestions.
struct OptionRow {
  std::string_view option;
  std::vector<std::string_view> values;
};
const std::vector<OptionRow>& command_line_options();

// Resolves a path argument against the current folder ("~" is the home
// folder); the check passes it in so that it stays free of the environment.
using PathExpander =
    std::function<std::filesystem::path(const std::filesystem::path& base, std::string_view text)>;

// Nothing when the command line passes, else the lines of its error.
// `args` excludes the program's own name.
std::optional<CommandLineError> check_command_line(const std::vector<std::string>& args,
                                                   const std::filesystem::path& current_folder,
                                                   const PathExpander& expand);

// Single-character insertions, deletions and substitutions that turn `input`
// into `candidate`, counted over Unicode characters.
std::size_t edit_distance(std::string_view input, std::string_view candidate);

// The candidate nearest to `input`: within a third of its length in edits
// (at least 3), or one that begins with it; ties go to the smaller text.
std::optional<std::string> suggest_nearest(std::string_view input,
                                           const std::vector<std::string_view>& candidates);

}  // namespace quendral
