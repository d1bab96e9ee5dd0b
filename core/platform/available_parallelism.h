#pragma once
// How many threads this process can run at once: the processors of its
// affinity mask (taskset, a container's set of processors), fewer when its
// control group's share of processor time is limited (a container's
// --cpus). The machine's processor count says neither: a program given two
// of sixteen processors that starts sixteen threads has each wait for the
// others.

#include <optional>
#include <string_view>

namespace quendral {

// For the calling thread; the processors online when its mask cannot be
// read; nothing when neither can be told.
std::optional<unsigned> available_parallelism();

// The processors a control group's "cpu.max" text allows, rounded up
// ("150000 100000", one and a half processors' time, allows 2); nothing for
// "max" (no limit) or a text that is not a quota and a period.
std::optional<unsigned> cpu_max_processors(std::string_view cpu_max);

}  // namespace quendral
