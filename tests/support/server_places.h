#pragma once
// The places the look for model servers probes, moved for a test: the
// environment names the fakes' ports for their places and a port where
// nothing listens for every other place; a stand-in nvidia-smi on PATH
// says which card the machine has.

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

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

 private:
  ScopedEnv env_;
  ScratchDir bin_;
};

}  // namespace quendral::testing
