#pragma once
// The `flags` action: a prompt for the user flags of the file under the
// cursor, filled with those set now. The answer is applied by the prompt's
// answer (app/commands/prompt_answers.cpp).

namespace quendral {

struct App;

// Opens the flags prompt, or says in the status line why the flags of the
// entry under the cursor cannot be changed. Does nothing on ".." or in an
// empty panel.
void flags_command(App& app);

}  // namespace quendral
