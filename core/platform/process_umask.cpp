/*
 * Finds the "Umask:" line in the process's status and reads it as octal, so "0027" gives 027; a
 * value that does not parse gives 022.
 */
#include "core/platform/process_umask.h"

#include <fstream>
#include <string>

namespace quendral {

mode_t process_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

}  // namespace quendral
