/*
 * Builds the starting state of the helper, making an object for each pointer member except the
 * store, so that later copies of the state share them.
 */
#include "core/helper/helper_state.h"

#include "core/helper/request.h"
#include "core/pictures/recordings.h"
#include "core/platform/version.h"

namespace quendral::helper {

HelperState fresh_helper_state() {
  HelperState state;
  state.name_index = std::make_shared<NameIndexHandle>();
  // An empty list, not a null pointer, so it can be walked at once.
  state.roots = std::make_shared<const std::vector<std::string>>();
  state.open_connections = std::make_shared<std::atomic<std::uint64_t>>(0);
  state.slots = std::make_shared<ConnectionSlots>();
  state.leaving = std::make_shared<std::atomic<bool>>(false);
  state.last_close = std::make_shared<IdleClock>();
  state.status_cache = std::make_shared<StatusCache>();
  state.version = std::string(kProgramVersion);
  state.protocol = kHelperProtocol;
  state.listener = std::make_shared<OwnedFd>();
  state.recording_facts = RecordingFacts{is_recording_file, recording_duration};
  return state;
}

}  // namespace quendral::helper
