/*
 * Answers questions about the surroundings of the process from environment variables, small files
 * and short child processes. Functions that take their inputs as arguments do the deciding, and
 * thin wrappers feed them the real environment and paths. The sandbox id and the certificate trust
 * sit in function-local statics, so later changes to the environment do not reach them, while the
 * battery answer goes through a cache that expires. A source that cannot be read or understood
 * becomes an empty optional or a default value.
 */
#include "core/base/utf8.h"
#include "core/base/trim.h"
#include "core/platform/platform_facts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Content past 256 bytes is cut off, which is ample for one-word attribute files. A file that
// opens but holds nothing gives an empty string, not nullopt, so the "online" check has to test
// for both.
std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(256, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return std::string(trim(text));
}

// Standard Base64 with "=" padding, white space ignored; nothing when the
// text is not Base64.
std::optional<std::string> decode_base64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else {
      return std::nullopt;
    }
    if (padding > 0) return std::nullopt;  // data after padding
    // Only the low `held` bits still count; older ones shift out of the unsigned word. With
    // "TWE=", T (19) and W (22) make 12 bits, giving byte 0x4D with 4 held; E (4) makes 10, giving
    // 0x61 with 2 held.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // Leftover bits must be fewer than a byte, and padding must fill the quad.
  if (held >= 6 || padding > 2) return std::nullopt;
  // Two leftover bits go with one "=" and four with two, so "=" after a complete group is refused.
  // Text with no padding at all is accepted.
  if (padding > 0 && (held / 2) != static_cast<int>(padding)) return std::nullopt;
  return out;
}

// Under Termux the helper program is asked first; when it is missing, fails or prints nothing
// usable, control falls through to the system's own source.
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
  return run && run->success() && std::string(trim(run->out)) == "0";
#endif
}

}  // namespace

std::optional<std::string> flatpak_app_id_from(const char* flatpak_id_env, const fs::path& info_file) {
  if (flatpak_id_env == nullptr || !is_valid_utf8(flatpak_id_env)) return std::nullopt;
  struct stat st;
  // stat follows links, so a link to a regular file passes too.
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
  // The `false` turns parse exceptions off: malformed text gives a discarded value, which is not
  // an object and so ends at the next check.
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
  // Entries come in no particular order, so the whole folder is gathered into these flags before
  // anything is decided.
  bool saw_supply = false, supply_online = false, saw_battery = false, discharging = false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path dir = it->path();
    const std::optional<std::string> type = read_small_file(dir / "type");
    if (!type) continue;
    if (*type == "Mains" || type->rfind("USB", 0) == 0 || *type == "Wireless") {
      const std::optional<std::string> online = read_small_file(dir / "online");
      // A supply whose state cannot be read is not counted as seen; otherwise it would look like
      // an unplugged one and tip the verdict to battery.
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
  // The order of these tests matters: an online supply wins even over a battery that reports
  // "Discharging". An offline "Mains" beside a "Full" battery gives true, a lone "Charging"
  // battery gives false.
  if (supply_online) return false;
  if (discharging) return true;
  if (saw_supply && saw_battery) return true;
  if (saw_supply || saw_battery) return false;
  return std::nullopt;
}

TlsTrust tls_trust_from_bundle(const fs::path& bundle) {
  TlsTrust trust;
  std::ifstream in(bundle, std::ios::binary);
  if (!in) return trust;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  // Each pass either moves `at` past the current marker or leaves the loop, so the scan always
  // ends.
  for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
    const std::size_t body = at + kBegin.size();
    const std::size_t end = text.find(kEnd, body);
    if (end == std::string::npos) break;
    // Another section starting inside this one means this one is broken.
    const std::size_t next = text.find("-----BEGIN ", body);
    if (next != std::string::npos && next < end) {
      at = next;
      continue;
    }
    std::optional<std::string> der = decode_base64(std::string_view(text).substr(body, end - body));
    if (der && !der->empty()) trust.certificates.push_back(std::move(*der));
    at = end + kEnd.size();
  }
  trust.default_roots = trust.certificates.empty();
  return trust;
}

const TlsTrust& tls_trust_settings() {
  static const TlsTrust trust = [] {
    if (!is_termux()) return TlsTrust{};
    const char* prefix = std::getenv("PREFIX");
    // PREFIX can be missing here, because TERMUX_VERSION alone is enough for is_termux.
    const fs::path root = prefix != nullptr ? fs::path(prefix) : fs::path("/data/data/com.termux/files/usr");
    return tls_trust_from_bundle(root / "etc/tls/cert.pem");
  }();
  return trust;
}

bool BatteryCache::answer(Clock::time_point now, const std::function<bool()>& probe) {
  std::lock_guard<std::mutex> hold(lock_);
  // Callers read `now` before they get the lock, so one that waited may bring a time older than
  // the stored one. The probe below runs under this lock and must not call back into the same
  // cache.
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

std::string processor_name() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // The first matching line decides, though the file can repeat it for each logical processor.
    if (!line.starts_with("model name")) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) return std::string(trim(std::string_view(line).substr(colon + 1)));
  }
  return {};
}

}  // namespace quendral
