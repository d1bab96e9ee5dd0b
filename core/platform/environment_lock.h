#pragma once
// The lock around reading the whole environment. The program never changes
// its environment once started, but a thread that copies `environ` while
// another thread calls setenv reads freed memory; whoever changes the
// environment while threads run (the tests do) holds this lock.
//
// A fork waits for the lock and the new process starts with it free, so a
// child forked while another thread was starting a program can start
// programs of its own.

#include <mutex>

namespace quendral {

std::mutex& environment_lock();

}  // namespace quendral
