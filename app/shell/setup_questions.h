#pragma once
// The questions of the search set-up on the terminal: a line read as the
// answer, yes or no, a numbered menu, and the bold headings of its steps.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/disk_use_command.h"

namespace quendral {

using SetupStreams = DiskCommandStreams;

// One line of input without white space at either end; the end of input
// (or a read error) gives what came before it, the empty text at first.
std::string read_answer(SetupStreams& io);

// Prints `question` and " [y/N] ", then reads the answer: yes only for
// exactly "y", "Y", "j" or "J".
bool ask_yes_no(SetupStreams& io, std::string_view question);

// Prints the labels numbered from 1, the default marked with "*", then
// asks for a number until the answer is one: empty takes the default, "s"
// skips (none), "+2" and "2" take the second label. With no labels, none
// and nothing printed.
std::optional<std::size_t> choose_number(SetupStreams& io, const std::vector<std::string>& labels,
                                         std::size_t default_at);

// An empty line, then `text` in bold.
void print_heading(SetupStreams& io, std::string_view text);
// `text` and a line break.
void print_line(SetupStreams& io, std::string_view text);
// "quendral: ", `text` and a line break on standard error.
void print_setup_error(SetupStreams& io, std::string_view text);

}  // namespace quendral
