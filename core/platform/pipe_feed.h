#pragma once
// Feeding a child's standard input from a thread of its own.

#include <string>

namespace quendral {

// Writes all of `text` into the pipe `fd` and closes it. SIGPIPE is held off
// the calling thread (and a pending one taken off again), so a child that
// has gone ends the writing with EPIPE instead of ending the program.
void feed_pipe_and_close(int fd, std::string text);

}  // namespace quendral
