#pragma once
// What the program takes over from config.toml once the user has edited it
// (in a command run in the terminal, or in the built-in editor): the
// `[search]` section, the e-books switch of `[preview]` and the user menu,
// so that an entry of the user's own shows in F2 at once and Find searches
// as the file now says. The rest waits for the next start.

#include <filesystem>

namespace quendral {

struct App;

// Reads config.toml again and takes over `[search]`, `ebooks` and the user
// menu; when one the search helper reads has changed (every key of
// `[search]` but the Ask ones, and `ebooks`), the helper is told to start
// again, in the background. A read that fails changes nothing.
void take_over_edited_config(App& app);

// True when `path` is the configuration file the program reads.
bool is_config_file(const std::filesystem::path& path);

}  // namespace quendral
