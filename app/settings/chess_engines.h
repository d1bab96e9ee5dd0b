#pragma once
// The chess engines the Previews area offers: ten UCI engines known by
// name, each marked installed or not, with the one in use marked.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct KnownEngine {
  std::string_view name;
  std::array<std::string_view, 3> programs;  // in order of preference; unused slots empty
  std::string_view page;                     // the download page; empty: none
  std::string_view note_key;                 // catalog key of its note; empty: none
};

extern const std::array<KnownEngine, 10> KNOWN_ENGINES;

struct EngineEntry {
  std::string command;  // what `chess_engine` holds when this one is chosen
  std::optional<std::string> note;
  std::optional<std::filesystem::path> found;
  std::optional<std::string> install_hint;
  std::string name;
  std::string page;
  bool selected = false;
};

// Where a program is: on PATH, else in /usr/games.
using EngineProgramLookup = std::function<std::optional<std::filesystem::path>(std::string_view program)>;
std::optional<std::filesystem::path> find_engine_on_system(std::string_view program);

// The stem of a path's last component: the part before its last "." (the
// whole name when it has none, or when that "." is its first character).
std::string engine_path_stem(const std::filesystem::path& path);

// The ten entries in table order for the configured `chess_engine` text.
// A configured path ("~", "/" or "\") that names a regular file marks the
// engine its stem names.
std::vector<EngineEntry> known_engine_list(std::string_view configured,
                                           const EngineProgramLookup& lookup = find_engine_on_system);

}  // namespace quendral
