#pragma once
// The program's shared connection to the search helper. Filled in with the
// helper protocol; the App keeps one for its whole life.

namespace quendral {

class HelperHandle {
 public:
  virtual ~HelperHandle() = default;
};

}  // namespace quendral
