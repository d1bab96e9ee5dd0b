#include "app/shell/loop_wake.h"

#include <fcntl.h>
#include <unistd.h>

namespace quendral {

namespace {

struct WakePipe {
  int read_end = -1;
  int write_end = -1;
};

// Never closed: a job thread may still write when the program ends.
const WakePipe& wake_pipe() {
  static const WakePipe pipe = [] {
    WakePipe p;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      p.read_end = fds[0];
      p.write_end = fds[1];
    }
    return p;
  }();
  return pipe;
}

}  // namespace

int run_loop_wake_fd() { return wake_pipe().read_end; }

void wake_run_loop() {
  const int fd = wake_pipe().write_end;
  if (fd < 0) return;
  const char byte = 1;
  (void)!::write(fd, &byte, 1);  // a full pipe already wakes the loop
}

}  // namespace quendral
