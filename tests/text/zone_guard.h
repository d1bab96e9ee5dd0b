#pragma once
// Sets the process's time zone (the TZ variable) for one test and puts the
// previous one back afterwards.

#include <ctime>
#include <optional>

#include "tests/support/scratch.h"

namespace quendral {

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    env_.emplace().set("TZ", tz);
    ::tzset();
  }
  ~ZoneGuard() {
    env_.reset();
    ::tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  std::optional<testing::ScopedEnv> env_;
};

}  // namespace quendral
