#pragma once
// The [gui] table: the look of the desktop edition, which shares config.toml.
// This program only keeps, shows and changes these values.

#include <string>

namespace quendral {

struct GuiConfig {
  std::string theme = "cyber";
  // CSS font-family lists, single texts with their inner quotes.
  std::string font = "Inter, 'Segoe UI Variable', 'Segoe UI', system-ui, -apple-system, 'Noto Sans', sans-serif";
  std::string icon_font =
      "'Symbols Nerd Font Mono', 'JetBrainsMono Nerd Font', 'MesloLGS Nerd Font', 'MesloLGM Nerd Font Mono', "
      "'FiraCode Nerd Font', 'CaskaydiaCove Nerd Font', 'Hack Nerd Font', monospace";
  std::string mono_font = "'JetBrains Mono', 'Cascadia Code', 'MesloLGS Nerd Font', Menlo, Consolas, monospace";
  float font_size = 13.0f;   // pixels
  float line_height = 1.9f;  // times the text size

  bool operator==(const GuiConfig&) const = default;
};

GuiConfig default_gui_config();

}  // namespace quendral
