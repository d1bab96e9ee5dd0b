/*
 * Works out which actions and parts are missing, and why, from the action table, the feature table
 * and a program lookup passed in. The result starts with everything available, and of_build then
 * marks what is not. here() is the same with a lookup on this machine, taken at the time of the
 * call.
 */
#include "core/config/action_availability.h"

#include "core/platform/find_program.h"

namespace quendral {

namespace {

// Indexed by Feature. A part that lands turns its false into true.
constexpr std::array<bool, 4> kFeaturesBuilt = {
    true,   // search_setup
    true,   // setting_changes
    true,   // bom_viewer
    true,   // provenance_viewer
};

}  // namespace

bool is_built(Feature feature) { return kFeaturesBuilt[static_cast<std::size_t>(feature)]; }

ActionAvailability ActionAvailability::of_build(const std::function<bool(std::string_view)>& tool_found) {
  ActionAvailability out;
  for (Action action : all_actions()) {
    switch (action_build(action)) {
      case ActionBuild::NotYet: out.set(action, ActionMissing::NotBuilt); break;
      case ActionBuild::DesktopOnly: out.set(action, ActionMissing::DesktopOnly); break;
      case ActionBuild::Built:
        // Programs are looked up for built actions only, so an action that is not built keeps that
        // reason whether or not its tool is installed.
        if (std::string_view tool = action_tool(action); !tool.empty() && !tool_found(tool))
          out.set(action, ActionMissing::Tool);
        break;
    }
  }
  // Each part needs its own line here; one left out would keep the default, available.
  out.set(Feature::SearchSetup, is_built(Feature::SearchSetup));
  out.set(Feature::SettingChanges, is_built(Feature::SettingChanges));
  out.set(Feature::BomViewer, is_built(Feature::BomViewer));
  out.set(Feature::ProvenanceViewer, is_built(Feature::ProvenanceViewer));
  return out;
}

ActionAvailability ActionAvailability::here() {
  return of_build([](std::string_view tool) { return find_program(tool).has_value(); });
}

}  // namespace quendral
