#pragma once
// Every screen folder above the commands adds the handlers of the actions
// that open it (app/commands/screen_actions.h); this calls each once.
// install_program_hooks calls it, so the program, the one-shot commands and
// every test program run with the same table.

namespace quendral {

void install_screen_actions();

}  // namespace quendral
