// The fuzz targets that read what an outside program printed never start
// one: the runner's capture gives nothing.
#include "core/platform/child_process.h"

namespace quendral {

std::optional<std::string> run_capture(const std::string&, const std::vector<std::string>&, std::uint64_t,
                                       std::size_t) {
  return std::nullopt;
}

}  // namespace quendral
