#pragma once
// Facts about the machine and the process that change what the program does:
// the Flatpak sandbox, Termux on Android, and whether it runs on battery.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// FLATPAK_ID when the process runs inside a Flatpak sandbox (FLATPAK_ID set
// and "/.flatpak-info" a regular file), else nothing. An empty FLATPAK_ID
// still counts as sandboxed. Computed once, at the first call.
const std::optional<std::string>& flatpak_app_id();
// The rule behind it, with the variable's value and the info file given.
std::optional<std::string> flatpak_app_id_from(const char* flatpak_id_env,
                                               const std::filesystem::path& info_file);

// The folder below which a sandbox sees the host's files.
inline constexpr std::string_view kFlatpakHostRoot = "/run/host";

// Termux on Android: TERMUX_VERSION set (even empty), or PREFIX containing
// "/com.termux/". Read from the environment at every call.
// The processor's name ("model name" of /proc/cpuinfo), trimmed; empty
// when it cannot be told.
std::string processor_name();

bool is_termux();
bool is_termux_from(const char* termux_version_env, const char* prefix_env);

// True when the machine is known to run on battery; false on mains power or
// when the state cannot be learned. Answers are kept for 30 seconds, and
// concurrent callers wait for one probe instead of starting their own.
bool on_battery();

// The answer of "termux-battery-status": true for "plugged": "UNPLUGGED",
// false for any other text, nothing when the output says nothing usable.
std::optional<bool> termux_battery_answer(std::string_view json_output);

// The answer of the kernel's power-supply folder (/sys/class/power_supply on
// Linux): false when a mains or USB supply is online; true when a system
// battery is discharging, or when there are supplies and batteries but none
// of the supplies is online; nothing when the folder shows neither.
std::optional<bool> power_supply_on_battery(const std::filesystem::path& power_supply_dir);

// The roots the HTTP clients trust: outside Termux the client's built-in
// defaults; under Termux exactly the certificates of its own bundle
// ($PREFIX/etc/tls/cert.pem), or the defaults when the bundle cannot be read
// or holds no certificate. Read once per process.
struct TlsTrust {
  bool default_roots = true;
  std::vector<std::string> certificates;  // DER bytes, in bundle order
};
const TlsTrust& tls_trust_settings();
// The trust a PEM bundle gives: its certificate sections, in order, skipping
// other sections and those that do not decode.
TlsTrust tls_trust_from_bundle(const std::filesystem::path& bundle);

// The cache behind on_battery: one lock, held while the probe runs, guarding
// the last answer and when it was found.
class BatteryCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLifetime{30};

  bool answer(Clock::time_point now, const std::function<bool()>& probe);

 private:
  std::mutex lock_;
  std::optional<std::pair<Clock::time_point, bool>> last_;
};

}  // namespace quendral
