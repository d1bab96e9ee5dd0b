#pragma once
// Hooks: the few functions that code of a lower folder calls and a higher
// folder provides (the archive readers' lister that the name index asks,
// the PDF reader the document extractors ask …), or that stand for a
// library opened on first use. Everything else a part needs it is handed
// (a constructor or a parameter); a hook is for the calls that go against
// the grain of the folders.
//
// A hook is one named object, declared in the header of the folder that
// calls it and defined in that folder's source. Every hook enters the one
// list below when it is made, so that the program can install the whole
// set at start (install_program_hooks, app/program/program_hooks.h) and a
// test can name the hooks that are still unset. ARCHITECTURE.md lists
// them.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

class HookBase {
 public:
  // `name` is a literal: "<folder>.<what>".
  explicit HookBase(std::string_view name);
  HookBase(const HookBase&) = delete;
  HookBase& operator=(const HookBase&) = delete;

  std::string_view name() const { return name_; }
  virtual bool is_set() const = 0;

 protected:
  ~HookBase() = default;

 private:
  std::string_view name_;
};

// The names of every hook of the program, in the order they were made.
std::vector<std::string> hook_names();
// The names of the hooks nothing has installed.
std::vector<std::string> unset_hooks();

template <class Signature>
class Hook final : public HookBase {
 public:
  using Function = std::function<Signature>;

  explicit Hook(std::string_view name) : HookBase(name) {}

  // Replaces the function (an empty one makes the hook unset again).
  void install(Function function) {
    std::lock_guard hold(lock_);
    function_ = std::move(function);
  }
  // The installed function, copied, so that a call never holds the lock;
  // empty while unset.
  Function get() const {
    std::lock_guard hold(lock_);
    return function_;
  }
  bool is_set() const override {
    std::lock_guard hold(lock_);
    return static_cast<bool>(function_);
  }

 private:
  mutable std::mutex lock_;
  Function function_;
};

}  // namespace quendral
