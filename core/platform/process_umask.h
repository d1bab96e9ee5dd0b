#pragma once
// The process's file-creation mask, read without changing it: other threads
// may be creating files at the same moment, so umask(2) cannot be asked.

#include <sys/types.h>

namespace quendral {

// The mask from /proc/self/status; 022 when it cannot be read.
mode_t process_umask();

}  // namespace quendral
