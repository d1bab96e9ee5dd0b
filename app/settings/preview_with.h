#pragma once
// "Preview with…": for the kind of file under the cursor the user chooses
// which program makes its previews: the default rule, the installed
// program, the same program in its container, or none. The kind's programs
// and image are looked at on a job; its answer opens the menu, and a choice
// is written into config.toml ([preview.tools]) and taken into the running
// configuration at once.

#include <string_view>

namespace quendral {

struct App;

// The action: the menu of the kind under the cursor, or "No preview tool
// shows this file." for a folder, "..", or a file no preview tool serves.
void preview_tools_choice(App& app);

// Writes `choice` ("local", "container", "off", or empty for the default)
// for the tool kind `kind` into config.toml and makes the result the
// running configuration; the status line says where it was saved, or why
// not.
void save_preview_tool_choice(App& app, std::string_view kind, std::string_view choice);

// Adds the handler of `preview_with`.
void add_preview_with_action();

}  // namespace quendral
