#pragma once
// `HelperState`: what every thread of the helper shares once it serves: the
// token, the name index, the folders searched inside, the count of open
// connections and their limits, the leave flag, the idle clock, the status cache, its own
// version and protocol, the store (when it opened) or why it did not, what
// the transcription plan knows of recordings, what it read of config.toml
// at its start, and the listener. Each
// connection gets a copy whose members point at the same objects; only the
// token text is its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/owned_fd.h"
#include "core/helper/index_status.h"
#include "core/helper/transcription_plan.h"
#include "core/index/name_index_handle.h"
#include "core/store/search_store.h"
#include "core/store/status_counts.h"

namespace quendral::helper {

// When the last connection ended (or serving began), on the monotonic clock.
struct IdleClock {
  std::mutex lock;
  std::chrono::steady_clock::time_point last_close = std::chrono::steady_clock::now();
};

// How many connections are served at once, and how long each may stay
// silent: before its hello, and after it while a request is awaited or a
// reply is not taken. A connection over the count waits, unanswered, until
// one ends.
struct ConnectionLimits {
  std::size_t most = 64;
  std::chrono::milliseconds hello{5000};
  std::chrono::milliseconds silence{600'000};
};

// Where the thread that accepts waits for a connection to end.
struct ConnectionSlots {
  std::mutex lock;
  std::condition_variable freed;
};

struct HelperState {
  std::string token;
  std::shared_ptr<NameIndexHandle> name_index;
  std::shared_ptr<const std::vector<std::string>> roots;
  std::shared_ptr<std::atomic<std::uint64_t>> open_connections;
  std::shared_ptr<ConnectionSlots> slots;
  ConnectionLimits limits;
  std::shared_ptr<std::atomic<bool>> leaving;
  std::shared_ptr<IdleClock> last_close;
  std::shared_ptr<StatusCache> status_cache;
  std::string version;
  std::uint32_t protocol = 2;
  std::shared_ptr<SearchStore> store;  // none: search inside files is off
  // Why the store could not be opened ("the search store: …"), for the
  // status; none while it opened or was never asked for.
  std::optional<std::string> store_problem;
  // What the transcribe request knows of recordings.
  RecordingFacts recording_facts = no_recordings_known();
  // What was read of config.toml at the start (served_settings.h), given
  // in the status; none gives nothing.
  std::optional<SettingsRead> settings_read;
  std::shared_ptr<OwnedFd> listener;
};

// A state with every shared member made and nothing else set: the version
// and protocol are this program's, the name index empty and building, with
// no worker behind it.
HelperState fresh_helper_state();

}  // namespace quendral::helper
