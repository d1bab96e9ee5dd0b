#pragma once
// The one-line text prompt: opening it, and its keys. The field is edited
// only at its end; Enter hands the text to the prompt's answer.

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/modal.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;

// Clears the status line and the prompt's warning, drops whatever dialog
// stood in the slot and opens the prompt there.
void open_modal_prompt(App& app, std::string title, std::string label, std::string field,
                       modal::PromptPurpose purpose);

// Serves one key of an open prompt that was taken out of the slot: it is put
// back unless the key closed it. `typed` is the key's typed character;
// `close_key` whether the key is Esc or the quit key.
void prompt_key(App& app, modal::Prompt prompt, const KeyChord& key, std::optional<char32_t> typed, bool close_key);

// The archive name with the ending of the next pack format (or the previous
// one with `back`): zip, 7z, tar, tar.gz, tar.bz2, tar.xz, tar.zst, round
// again. A name with none of these endings gets zip (going back: tar.zst).
std::string next_pack_ending(std::string_view name, bool back);

// The id of the pack format that the name's ending selects ("zip",
// "tar_gz"...), or none.
std::optional<std::string> pack_format_id(std::string_view name);

// Removes the last character (not byte) of UTF-8 text.
void pop_last_character(std::string& text);

}  // namespace quendral
