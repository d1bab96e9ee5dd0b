// [gui]: the desktop edition's looks, kept with the rest of the file.

#include "core/config/record_reader.h"
#include "core/config/section_readers.h"

namespace quendral {

ReadResult<GuiConfig> visit_gui_config_map(const toml::Value& value) {
  using G = GuiConfig;
  // `theme` here is gui.theme, a different key from the top-level theme that `tui_theme` names.
  // Size and line height are read as floats, so fractions such as 1.5 can be held.
  static const std::vector<RecordField<G>> fields = {
      record_field("theme", &G::theme, read_text_value),
      record_field("font", &G::font, read_text_value),
      record_field("icon_font", &G::icon_font, read_text_value),
      record_field("mono_font", &G::mono_font, read_text_value),
      record_field("font_size", &G::font_size, read_f32_value),
      record_field("line_height", &G::line_height, read_f32_value),
  };
  // Fields that the read leaves alone keep these defaults.
  GuiConfig out = default_gui_config();
  if (auto problem = read_record(value, "GuiConfig", fields, out)) return std::move(*problem);
  return out;
}

}  // namespace quendral
