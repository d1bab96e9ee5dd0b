#pragma once
// The terminal program: builds the App from the configuration and the
// folders given on the command line, takes over the terminal, runs the loop
// and gives the terminal back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_request.h"
#include "app/term/event_reader.h"
#include "app/term/screen.h"
#include "core/base/result.h"
#include "core/config/config.h"

namespace quendral {

struct App;

// The path a panel starts on: the side's argument (0 left, 1 right) taken
// with "~" and relative to `current`, else `current`; made canonical when
// that works.
std::filesystem::path panel_start_path(const std::vector<std::string>& args, const std::filesystem::path& current,
                                       unsigned side);

// Starts the terminal program with up to two folders and the configuration
// read at the start of the process (read again only when the renaming of
// old keys changed config.toml); gives the exit status (0 after the loop
// ended, 2 for a config.toml that cannot be read as text, 1 when the
// terminal cannot be set up). Mistakes in config.toml are no reason to
// stop: they open the configuration-problems dialog. `settings_start`: the
// Settings screen opens first, on the area or setting it names.
int run_terminal_program(const std::vector<std::string>& args, Result<Config> config,
                         std::optional<std::string> settings_start = std::nullopt);

}  // namespace quendral
