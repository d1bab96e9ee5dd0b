#pragma once
// The first-run guide: four pages that introduce the panels, ask how far
// Find should look, offer the choices of looks and show what can leave the
// machine. Drawn over the whole screen; the drawing changes nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/text.h"

namespace quendral {

struct App;
struct Config;

struct GuideState {
  std::optional<std::string> message;  // replaces the key hints
  bool message_is_error = false;
  std::size_t page = 0;      // 0 two panels, 1 finding files, 2 looks, 3 privacy
  std::size_t selected = 0;  // the highlighted choice of the page
  // The command that installs a Nerd Font on this system, when one is known;
  // it adds a fourth choice to the looks page.
  std::optional<std::string> nerd_font_install;
};

// The host the update check asks, named on the privacy page.
inline constexpr const char* kUpdateCheckHost = "api.github.com";

// The search level the configuration amounts to: 0 names only, 1 and text,
// 2 and meaning, 3 and Ask; none for meaning without words in files.
std::optional<std::size_t> guide_search_level(const Config& config);

// What can leave the machine with this configuration, and where it goes.
struct PrivacyOut {
  std::string what;
  std::string where;
  bool local = false;
};
std::vector<PrivacyOut> guide_privacy_list(const Config& config);

// The label of the current theme and language as the looks page shows them.
std::string guide_theme_label(const Config& config);
std::string guide_language_label(const Config& config);

// The page's body lines for a body `width` columns wide.
std::vector<term::Line> guide_page_lines(const App& app, const GuideState& guide, std::size_t width);

void draw_guide(term::Buffer& buffer, term::Rect screen, const App& app, const GuideState& guide);

}  // namespace quendral
