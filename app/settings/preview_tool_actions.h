#pragma once
// What the keys do on a preview-tool row of the Previews area: Enter steps
// the kind's choice (default, the installed program, its container when it
// has an image, off), Delete removes the kind's pulled images, and Pull
// takes the references the kind names.

#include <string>
#include <vector>

#include "app/settings/settings_screen.h"

namespace quendral {

struct App;
struct ImageEntry;

// The choice after `current` in the kind's cycle; a choice the cycle does
// not hold ("container" on a kind without an image) gives "local".
std::string next_tool_choice(const std::string& current, bool has_image);

// Enter or Space on a PreviewTool row: writes the kind's next choice into
// config.toml, makes it the running configuration and describes the tools
// again. The kinds whose tools settings of their own switch do nothing.
void step_preview_tool(App& app, SettingsScreen& screen, const SettingsRow& row);

// The letter keys on a preview-tool row: "p" pulls the kind's images (or
// says that it names none), "c" copies its install line (or says where the
// program is to be had). False for any other character.
bool preview_tool_key(App& app, SettingsScreen& screen, const SettingsRow& row, char32_t c);

// The non-empty image references of a kind's images.
std::vector<std::string> tool_image_refs(const std::vector<ImageEntry>& images);

// Removes each of the kind's pulled images through the container runtime,
// says what went, and describes the tools again.
void remove_tool_images(App& app, SettingsScreen& screen, const std::vector<ImageEntry>& images);

}  // namespace quendral
