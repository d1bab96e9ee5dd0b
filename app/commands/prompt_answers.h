#pragma once
// Applying the text of a confirmed prompt: targets of copy, move and
// extract, new names, new folders, go-to folders, marking patterns and
// file flags.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialogs/prompt.h"

namespace quendral {

struct App;

// Called by the prompt's Enter after the prompt left the slot.
void apply_dialog_answer(App& app, modal::PromptPurpose purpose, const std::string& text);

// A typed path: trimmed; "~" leads to the home folder; relative paths are
// joined to `base`. None for a blank text.
std::optional<std::filesystem::path> resolve_typed_path(const std::filesystem::path& base, std::string_view text);

// The name as a prompt shows it: control characters as their pictures
// (U+2400 to U+241F, DEL as U+2421).
std::string control_pictures(std::string_view name);

// The new name from what was typed over the shown name: the characters the
// user left alone at either end keep their real value from the old name.
std::string rebuild_renamed(const std::string& old_name, const std::string& shown, const std::string& typed);

// Whether a lower-cased name matches a lower-cased pattern with * and ?, by characters.
bool glob_matches(std::u32string_view pattern, std::u32string_view name);

}  // namespace quendral
