#pragma once
// The servers the user said yes to, for one test: kept where the program
// keeps them (state.json, `history_servers`), in a data folder of the
// test's own.

#include <string>
#include <vector>

#include "core/platform/state_file.h"
#include "tests/support/scratch.h"

namespace quendral::testing {

class AllowedServers {
 public:
  AllowedServers() { env_.set("XDG_DATA_HOME", data_.path().string()); }
  // The yes to exactly these servers.
  void set(std::vector<std::string> servers) {
    AppState state = read_app_state();
    state.history_servers = std::move(servers);
    (void)write_app_state(state);
  }

 private:
  ScratchDir data_;
  ScopedEnv env_;
};

}  // namespace quendral::testing
