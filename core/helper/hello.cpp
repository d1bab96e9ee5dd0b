/*
 * Judges an app's hello by version number first and protocol second. The order of the checks
 * matters: a helper already leaving refuses before anything is compared, a newer app then makes it
 * leave, and just an app of the same or an older version gets as far as the protocol check. The
 * shared leaving flag is set here but not cleared.
 */
#include "core/helper/hello.h"

#include <limits>
#include <string>

#include "core/platform/helper_log.h"

namespace quendral::helper {
namespace {

std::uint64_t leading_number(std::string_view part) {
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap silently to an
    // unrelated number.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::uint64_t> version_list(std::string_view version) {
  std::vector<std::uint64_t> numbers;
  for (;;) {
    const auto dot = version.find('.');
    numbers.push_back(leading_number(version.substr(0, dot)));
    if (dot == std::string_view::npos) return numbers;
    version.remove_prefix(dot + 1);
  }
}

bool is_newer_version(std::string_view app, std::string_view mine) {
  const auto a = version_list(app);
  const auto m = version_list(mine);
  for (std::size_t i = 0; i < a.size() && i < m.size(); ++i)
    if (a[i] != m[i]) return a[i] > m[i];
  // With 2.35.0 against 2.35 the shared numbers tie, so the longer list counts as newer.
  return a.size() > m.size();
}

Reply::Hello answer_hello(const HelperState& state, std::string_view app_version, std::uint32_t app_protocol) {
  if (state.leaving->load()) return Reply::Hello{false, std::nullopt};
  if (is_newer_version(app_version, state.version)) {
    bool was = false;
    // Of several newer apps greeting at once, the exchange succeeds for one, so the departure is
    // logged once.
    if (state.leaving->compare_exchange_strong(was, true))
      log_line("an app of the newer version " + std::string(app_version) + " came: leaving for its helper");
    return Reply::Hello{false, std::nullopt};
  }
  if (app_protocol == state.protocol) {
    if (app_version != state.version)
      log_once("an app of the older version " + std::string(app_version) + " came: it uses this helper, which stays");
    return Reply::Hello{true, std::nullopt};
  }
  log_once("an app of the older version " + std::string(app_version) + " came, which speaks protocol " +
           std::to_string(app_protocol) + " and this helper " + std::to_string(state.protocol) +
           ": it stays, and the app indexes by itself until it is restarted");
  return Reply::Hello{false, state.version};
}

}  // namespace quendral::helper
