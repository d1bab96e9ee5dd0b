#include "core/platform/platform_facts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string trim_ascii(std::string_view s) {
  const char* ws = " \t\n\f\r\v";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(256, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return trim_ascii(text);
}

bool probe_battery() {
  if (is_termux()) {
    if (std::optional<fs::path> probe = find_program("termux-battery-status")) {
      if (std::optional<std::string> out = run_capture(probe->string(), {}, 5, 4096))
        if (std::optional<bool> answer = termux_battery_answer(*out)) return *answer;
    }
  }
#if defined(__linux__)
  return power_supply_on_battery("/sys/class/power_supply").value_or(false);
#else
  ProcessCommand command = host_command("sysctl");
  command.arg("-n").arg("hw.acpi.acline");
  Result<CapturedOutput> run = spawn_with_pipes(std::move(command), 5, 4096);
  return run && run->success() && trim_ascii(run->out) == "0";
#endif
}

}  // namespace

std::optional<std::string> flatpak_app_id_from(const char* flatpak_id_env, const fs::path& info_file) {
  if (flatpak_id_env == nullptr || !valid_utf8(flatpak_id_env)) return std::nullopt;
  struct stat st;
  if (::stat(info_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::string(flatpak_id_env);
}

const std::optional<std::string>& flatpak_app_id() {
  static const std::optional<std::string> id = flatpak_app_id_from(std::getenv("FLATPAK_ID"), "/.flatpak-info");
  return id;
}

bool is_termux_from(const char* termux_version_env, const char* prefix_env) {
  if (termux_version_env != nullptr) return true;
  if (prefix_env == nullptr) return false;
  return std::string_view(prefix_env).find("/com.termux/") != std::string_view::npos;
}

bool is_termux() { return is_termux_from(std::getenv("TERMUX_VERSION"), std::getenv("PREFIX")); }

std::optional<bool> termux_battery_answer(std::string_view json_output) {
  const nlohmann::json doc = nlohmann::json::parse(json_output, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto plugged = doc.find("plugged");
  if (plugged == doc.end() || !plugged->is_string()) return std::nullopt;
  return plugged->get<std::string>() == "UNPLUGGED";
}

std::optional<bool> power_supply_on_battery(const fs::path& power_supply_dir) {
  std::error_code ec;
  fs::directory_iterator it(power_supply_dir, ec);
  if (ec) return std::nullopt;
  bool saw_supply = false, supply_online = false, saw_battery = false, discharging = false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path dir = it->path();
    const std::optional<std::string> type = read_small_file(dir / "type");
    if (!type) continue;
    if (*type == "Mains" || type->rfind("USB", 0) == 0 || *type == "Wireless") {
      const std::optional<std::string> online = read_small_file(dir / "online");
      if (!online || online->empty()) continue;
      saw_supply = true;
      if (*online != "0") supply_online = true;
    } else if (*type == "Battery") {
      // Batteries of mice, keyboards and headsets say nothing about the machine.
      if (read_small_file(dir / "scope").value_or("") == "Device") continue;
      saw_battery = true;
      if (read_small_file(dir / "status").value_or("") == "Discharging") discharging = true;
    }
  }
  if (supply_online) return false;
  if (discharging) return true;
  if (saw_supply && saw_battery) return true;
  if (saw_supply || saw_battery) return false;
  return std::nullopt;
}

bool BatteryCache::answer(Clock::time_point now, const std::function<bool()>& probe) {
  std::lock_guard<std::mutex> hold(lock_);
  if (last_) {
    const Clock::time_point stored = last_->first;
    // A clock that seems to have gone back keeps the answer.
    if (now < stored || std::chrono::duration_cast<std::chrono::seconds>(now - stored) < kLifetime)
      return last_->second;
  }
  const bool answer = probe();
  last_ = std::make_pair(now, answer);
  return answer;
}

bool on_battery() {
  static BatteryCache cache;
  return cache.answer(BatteryCache::Clock::now(), probe_battery);
}

}  // namespace quendral
