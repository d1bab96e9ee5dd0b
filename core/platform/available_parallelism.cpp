/*
 * Starts from the processors in the affinity mask, or those online when the mask cannot be read,
 * and lowers that to the tightest control group quota found. The quota is gathered as text: the
 * process's group path names a folder, and cpu.max is parsed there and in each folder above it up
 * to the root. A source that yields nothing is passed over, so the other still counts.
 */
#include "core/platform/available_parallelism.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

#include "core/base/trim.h"
#include "core/platform/kernel_text.h"

namespace quendral {
namespace {

std::optional<unsigned> affinity_processors() {
  // A mask of more processors than a cpu_set_t holds is asked for again in
  // a larger set, until the kernel's fits.
  for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, set);
    const bool read = ::sched_getaffinity(0, size, set) == 0;
    // Saved at once, because the calls below may change errno.
    const int failure = errno;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return count > 0 ? std::optional<unsigned>(static_cast<unsigned>(count)) : std::nullopt;
    // EINVAL is how the kernel refuses a set smaller than its own mask; a larger set would not
    // cure another error.
    if (failure != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

// The smallest limit of the process's control group and of the groups it
// lies in (the unified hierarchy: each may limit its own share).
std::optional<unsigned> control_group_processors() {
  const std::string groups = kernel_text("/proc/self/cgroup");
  std::string_view rest = groups, path;
  while (!rest.empty() && path.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Dropping three characters keeps the slash: "0::/a/b" gives "/a/b".
    if (line.starts_with("0::/")) path = line.substr(3);
  }
  // A path with "/.." would lead out of the root folder that the walk below relies on.
  if (path.empty() || path.find("/..") != std::string_view::npos) return std::nullopt;
  const std::string root = "/sys/fs/cgroup";
  std::string folder = root + std::string(path == "/" ? std::string_view() : trim(path));
  std::optional<unsigned> least;
  for (;;) {
    if (const std::optional<unsigned> n = cpu_max_processors(kernel_text(folder + "/cpu.max")))
      least = std::min(least.value_or(*n), *n);
    if (folder.size() <= root.size()) break;
    // From "/sys/fs/cgroup/a/b" the walk goes to "/sys/fs/cgroup/a", then to the root, which is
    // read too before the size test ends the loop.
    folder.resize(folder.rfind('/'));
  }
  return least;
}

}  // namespace

std::optional<unsigned> cpu_max_processors(std::string_view cpu_max) {
  const std::string_view text = trim(cpu_max);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view digits, std::uint64_t& out) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
  };
  std::uint64_t quota = 0, period = 0;
  if (!number(text.substr(0, space), quota) || !number(text.substr(space + 1), period) || quota == 0 || period == 0)
    return std::nullopt;
  // Adding the remainder test rounds up without the overflow that quota + period - 1 could have:
  // 50000 of 100000 gives 0 + 1.
  const std::uint64_t processors = quota / period + (quota % period != 0);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(processors, 1, 1u << 16));
}

std::optional<unsigned> available_parallelism() {
  std::optional<unsigned> n = affinity_processors();
  if (!n) {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) n = static_cast<unsigned>(online);
  }
  if (const std::optional<unsigned> limit = control_group_processors()) n = std::min(n.value_or(*limit), *limit);
  return n;
}

}  // namespace quendral
