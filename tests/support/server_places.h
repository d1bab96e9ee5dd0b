#pragma once
// The places the look for model servers probes, moved for a test: the
// environment names the fakes' ports for their places and a port where
// nothing listens for every other place; a stand-in nvidia-smi on PATH
// says which card the machine has. `look_now` makes the process's look
// there, for the configured server of the settings given, once no
// background look of an earlier test is running (the last look to finish
// is the one kept).

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/config/search_config.h"
#include "core/meaning/servers/server_look.h"

#include "tests/support/fake_model_server.h"
#include "tests/support/scratch.h"

namespace quendral::testing {

class ServerPlaces {
 public:
  // `at`: a probed port (11434, 13305, 8000, 1234, 1337, 8080) → the port
  // of the fake that answers there.
  explicit ServerPlaces(const std::map<std::uint16_t, std::uint16_t>& at = {}) {
    const std::string nowhere = std::to_string(unused_loopback_port());
    std::string moves;
    for (std::uint16_t port : {11434, 13305, 8000, 1234, 1337, 8080}) {
      const auto found = at.find(port);
      moves += (moves.empty() ? "" : ",") + std::to_string(port) + "=" +
               (found == at.end() ? nowhere : std::to_string(found->second));
    }
    env_.set("QUENDRAL_SERVER_PORTS", moves);
  }

  // nvidia-smi prints `line` (none: it prints nothing, so no card is read
  // from it).
  ServerPlaces& nvidia_smi(const std::string& line) {
    const auto script = bin_ / "nvidia-smi";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << line << "'\n";
    ::chmod(script.c_str(), 0755);
    env_.prepend_path(bin_.path());
    return *this;
  }

  // A thread named quendral-look runs in this process.
  static bool look_thread_runs() {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::string comm;
      std::getline(std::ifstream(task.path() / "comm"), comm);
      if (comm == "quendral-look") return true;
    }
    return false;
  }

  std::shared_ptr<const LookResult> look_now(const SearchConfig& search = default_search_config()) {
    wait_for_background_look();
    return look_for_model_servers(search);
  }

  // No background look runs (or 5 s have passed).
  static void wait_for_background_look() {
    for (int i = 0; i < 500 && look_thread_runs(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  ScopedEnv env_;
  ScratchDir bin_;
};

}  // namespace quendral::testing
