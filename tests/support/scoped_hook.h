#pragma once
// A stand-in for one of the program's hooks (core/base/hook.h) for the
// length of one test; the program's own function comes back after it.

#include <utility>

#include "core/base/hook.h"

namespace quendral::testing {

template <class Signature>
class ScopedHook {
 public:
  ScopedHook(Hook<Signature>& hook, typename Hook<Signature>::Function stand_in) : hook_(hook), program_(hook.get()) {
    hook_.install(std::move(stand_in));
  }
  ~ScopedHook() { hook_.install(std::move(program_)); }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

 private:
  Hook<Signature>& hook_;
  typename Hook<Signature>::Function program_;
};

}  // namespace quendral::testing
