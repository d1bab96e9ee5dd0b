/*
 * Keeps one list of hook pointers behind a mutex, filled by the base constructor and read by the
 * name queries. Entries are never removed, so a hook must outlive later queries.
 */
#include "core/base/hook.h"

namespace quendral {
namespace {

struct HookList {
  std::mutex lock;
  std::vector<const HookBase*> hooks;
};

// Made on first use, so hooks constructed during static initialization find it ready.
HookList& hook_list() {
  static HookList list;
  return list;
}

}  // namespace

HookBase::HookBase(std::string_view name) : name_(name) {
  std::lock_guard hold(hook_list().lock);
  hook_list().hooks.push_back(this);
}

std::vector<std::string> hook_names() {
  std::lock_guard hold(hook_list().lock);
  std::vector<std::string> names;
  for (const HookBase* hook : hook_list().hooks) names.emplace_back(hook->name());
  return names;
}

std::vector<std::string> unset_hooks() {
  std::lock_guard hold(hook_list().lock);
  std::vector<std::string> names;
  for (const HookBase* hook : hook_list().hooks)
    if (!hook->is_set()) names.emplace_back(hook->name());
  return names;
}

}  // namespace quendral
