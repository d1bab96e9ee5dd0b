// Fuzzes the config.toml reading that load_config does once the file is
// read: bytes made valid UTF-8, then the lenient read. It must never crash
// or hang, and it always ends with a configuration whose problems stand on
// lines of the text, in line order unless the read gave up. A text the full
// read accepts gives the same configuration with no problems. Whatever
// configuration comes out can be written as TOML and read back in full to
// the same settings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/utf8.h"
#include "core/config/config_loader.h"
#include "core/config/dump_config.h"
#include "core/i18n/render.h"

namespace {

using namespace quendral;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::size_t line_count(std::string_view text) {
  std::size_t lines = 1;
  for (char c : text)
    if (c == '\n') ++lines;
  return lines;
}

// The settings alone, without what only the loading fills in.
Config settings_of(Config config) {
  config.unknown_actions.clear();
  config.problems.clear();
  return config;
}

// The configuration without the built-in themes it holds unchanged: reading
// adds those back, and leaving them out keeps the written text short.
Config without_builtin_themes(Config config) {
  static const Config defaults = default_config();
  for (const auto& [name, theme] : defaults.themes) {
    auto at = config.themes.find(name);
    if (at != config.themes.end() && at->second == theme) config.themes.erase(at);
  }
  return config;
}

// The settings as TOML text. Settings are compared through it: a float
// setting may be NaN, which no configuration equals.
std::string settings_text(const Config& config) { return dump_config(without_builtin_themes(config)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));

  const Config config = parse_config_text(text);
  const std::size_t lines = line_count(text);
  bool in_order = true;
  std::uint64_t previous = 1;
  for (const ConfigProblem& problem : config.problems) {
    check(!render(problem.message).empty());
    check(problem.line >= 1 && problem.line <= lines);
    if (problem.line < previous) in_order = false;
    previous = problem.line;
  }
  // Only a read that gave up keeps its problems in the order found: it ends
  // with one at line 1 and holds the defaults.
  if (!in_order) {
    static const Config defaults = settings_of(default_config());
    check(config.problems.back().line == 1 && settings_of(config) == defaults);
  }

  const std::string dumped = settings_text(config);
  if (auto whole = deserialize_config(text)) {
    check(config.problems.empty());
    check(whole->unknown_actions == config.unknown_actions);
    check(settings_text(*whole) == dumped);
  }

  auto again = deserialize_config(dumped);
  check(again.ok());
  check(settings_text(*again) == dumped);
  return 0;
}
