#pragma once
// The program's entry: checks the command line, runs a one-shot command or
// starts the terminal program.

namespace quendral {

int program_main(int argc, char** argv);

}  // namespace quendral
