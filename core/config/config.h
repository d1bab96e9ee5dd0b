#pragma once
// Config: the whole user configuration of one running program, filled from
// config.toml over the defaults.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/message.h"
#include "core/config/archive_config.h"
#include "core/config/chess_config.h"
#include "core/config/git_config.h"
#include "core/config/glyphs.h"
#include "core/config/gui_config.h"
#include "core/config/key_map.h"
#include "core/config/preview_config.h"
#include "core/config/search_config.h"
#include "core/config/theme.h"
#include "core/config/user_command.h"

namespace quendral {

// One problem found while loading config.toml: its message and the 1-based
// line it is reported at.
struct ConfigProblem {
  Message message;
  std::uint64_t line = 0;
  // The line gave a setting that lets something leave the machine, which is
  // off (not at its default) while the line is left out.
  bool left_off = false;

  bool operator==(const ConfigProblem&) const = default;
};

struct Config {
  std::string theme = "nc";
  std::string glyphs = "nerd";  // exactly "ascii": plain characters; else Nerd Font
  std::optional<Glyphs> glyph_set;  // the user's own set, used instead
  std::string language = "auto";
  bool show_hidden = true;
  bool folder_sizes = true;
  std::optional<std::string> editor;
  std::optional<std::string> viewer;
  bool bom_viewer = true;
  bool provenance_viewer = true;
  bool confirm_delete = true;
  std::string right_click = "mark";  // exactly "menu" opens the action menu
  bool hints = true;
  bool check_updates = true;
  KeyTable keys;  // action -> key texts as written, in action order
  ThemeMap themes;  // by name, byte order
  // Absent: the built-in entries; a list from the file replaces them.
  std::optional<std::vector<UserCommand>> user_menu;
  SearchConfig search;
  PreviewConfig preview;
  GuiConfig gui;
  GitConfig git;
  ArchiveConfig archive;
  ChessConfig chess;

  // Filled by the loading only, never read from the file.
  std::vector<std::string> unknown_actions;
  std::vector<ConfigProblem> problems;

  // The user's editor and viewer programs. A key given an empty (or
  // all-blank) text counts as not given.
  std::optional<std::string> configured_editor() const;
  std::optional<std::string> configured_viewer() const;

  bool right_click_opens_menu() const { return right_click == "menu"; }
  bool ascii_glyphs() const { return glyphs == "ascii"; }

  bool operator==(const Config&) const = default;
};

// The default configuration, completed with the default images, keys and
// themes.
Config default_config();

// Adds what the file did not give: the pinned container images, the default
// keys of every action not listed, and the built-in themes whose names the
// user did not take. Never fails; keeps everything already present.
void complete_config(Config& config);

}  // namespace quendral
