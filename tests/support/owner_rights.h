#pragma once
// Test helper: the calling thread acts on files with the rights of their
// owner alone. As root it gives up, for its own life, what lets root pass
// over a file's mode and ownership (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
// and CAP_FOWNER, from this thread's effective set only), so that a mode
// of 000 keeps root out of its own file as it keeps any owner out, and a
// file of another user is refused to it; the rights come back when it
// goes. As any other user it changes nothing. Jobs that run on the test's
// thread (run_jobs_inline) run with it.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quendral::testing {

class OwnerRights {
 public:
  OwnerRights() {
    if (::geteuid() != 0) {
      held_ = true;
      return;
    }
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    lowered_ = held_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~OwnerRights() {
    if (lowered_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  OwnerRights(const OwnerRights&) = delete;
  OwnerRights& operator=(const OwnerRights&) = delete;

  // Whether the thread now has its files' owner's rights and no more.
  explicit operator bool() const { return held_; }
  // Whether it is root that gave up its rights (it may make files of
  // other users beforehand).
  bool root() const { return lowered_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool held_ = false;
  bool lowered_ = false;
};

}  // namespace quendral::testing
