#pragma once
// Feeding a child's standard input from a thread of its own.

#include <cstdint>
#include <string>

namespace quendral {

// Writes all of `text` into the pipe `fd` and closes it. SIGPIPE is held off
// the calling thread (and a pending one taken off again), so a child that
// has gone ends the writing with EPIPE instead of ending the program.
void feed_pipe_and_close(int fd, std::string text);

// The same with `head` followed by at most `length` bytes read from the open
// file `file` (which stays the caller's), so that a large file is streamed
// instead of held whole. A file that ends early or fails to read ends the
// feed early.
void feed_pipe_from_file_and_close(int fd, std::string head, int file, std::uint64_t length);

}  // namespace quendral
