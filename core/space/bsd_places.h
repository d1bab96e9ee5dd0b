#pragma once
// FreeBSD's boot environments (bectl) and running jails (jls) as places of
// the go-to menu. Where the tools are missing there are none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/space/bsd_lists.h"
#include "core/space/machine_place.h"

namespace quendral {

// The boot environments, then the jails, each in the tool's order. Runs
// the tools on the caller's thread, each within the runner's deadline.
std::vector<MachinePlace> bsd_places();

}  // namespace quendral
