#pragma once
// What this build and this machine can do, action by action: an action is
// available when this build carries it out (core/config/action.h says so in
// the action's row) and the outside program it runs, if any, is installed.
// Everything that offers actions (the key bar, the hints, the menus, the
// help, the features list, the guide and the find dialog's steps) asks this
// and offers only what is available; an action that is reached all the same
// (a key of the user's own) answers with the reason.
//
// A few parts of the program are reached without an action of their own
// (the search set-up behind the find dialog's "Set up" step); each has a
// row of its own here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/config/action.h"

namespace quendral {

// Why an action is not available.
enum class ActionMissing : std::uint8_t {
  NotBuilt,     // this build does not carry it out yet
  DesktopOnly,  // only the desktop edition carries it out
  Tool,         // its outside program (action_tool) is not installed
};

// The parts reached without an action of their own.
enum class Feature : std::uint8_t {
  SearchSetup,     // the step-by-step set-up of search ("--setup-search")
  SettingChanges,  // changing a value on the Settings screen
  BomViewer,       // F3 on a bill of materials shows its rated cryptography
  ProvenanceViewer,  // F3 on a build attestation shows what it claims, checked against the disk
};

// Whether this build carries the part out.
bool is_built(Feature feature);

class ActionAvailability {
 public:
  // Every action and part available: what a view of the whole table shows
  // (a test of the table's drawing, a build with everything in it).
  ActionAvailability() = default;

  // The build's rows, with the outside programs looked up by `tool_found`.
  static ActionAvailability of_build(const std::function<bool(std::string_view)>& tool_found);

  // The build's rows, with the outside programs looked up on PATH now.
  static ActionAvailability here();

  bool available(Action action) const { return !missing(action); }
  bool available(Feature feature) const { return features_[static_cast<std::size_t>(feature)]; }
  std::optional<ActionMissing> missing(Action action) const { return missing_[static_cast<std::size_t>(action)]; }

  // Marks one action as missing for `why`, or available again (none).
  void set(Action action, std::optional<ActionMissing> why) { missing_[static_cast<std::size_t>(action)] = why; }
  void set(Feature feature, bool built) { features_[static_cast<std::size_t>(feature)] = built; }

 private:
  static constexpr std::size_t kPartCount = 4;
  std::array<std::optional<ActionMissing>, kActionCount> missing_{};
  std::array<bool, kPartCount> features_{true, true, true, true};
};

}  // namespace quendral
