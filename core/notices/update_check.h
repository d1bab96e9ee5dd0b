#pragma once
// The update check's cycle: whether to ask the release endpoint for the
// newest version, what to keep of its answer in `state.json`, and which
// version to announce. The thread that repeats it every hour is the
// program's; the network, the clock and the state file are given to it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/platform/http_get.h"

namespace quendral {

// Asks the endpoint; the answer as HTTP gives it.
using ReleaseFetch = std::function<Result<HttpAnswer>(const std::string& url)>;

struct UpdateCheck {
  std::string endpoint;  // the URL whose answer names the latest release
  std::optional<std::filesystem::path> state_path;  // none: no data folder
  ReleaseFetch fetch;
  std::function<std::int64_t()> now_seconds;  // Unix seconds
  // Kept from cycle to cycle.
  bool checked_this_run = false;
  std::string last_sent;
};

// One cycle: reads the state, asks when due (always before the first
// success of the run, then a day after the last success), stores a new
// answer, and gives the version to announce when it is newer than this
// program's and was not announced in this run.
std::optional<std::string> run_update_check_cycle(UpdateCheck& check);

// The program's release endpoint.
std::string release_endpoint();

}  // namespace quendral
