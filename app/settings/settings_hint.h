#pragma once
// The hint panel under the Settings screen's rows: what the row under the
// cursor is, what it costs and which keys act on it; the question while a
// confirmation waits; the match while a setting is being found.

#include <cstddef>
#include <string>
#include <vector>

#include "app/settings/settings_screen.h"

namespace quendral {

struct HintSpan {
  enum class Look : std::uint8_t { plain, keys, warning };
  std::string text;
  Look look = Look::plain;
};

std::vector<HintSpan> settings_hint(const App& app, const SettingsScreen& screen, const std::vector<SettingsRow>& rows);

// The spans' texts joined.
std::string hint_text(const std::vector<HintSpan>& spans);

// A news text cut so that it and the line that tells how to read all of it
// fit in `height` lines of `width` columns.
std::vector<std::string> fit_news_hint(std::string_view news, std::size_t width, std::size_t height);

struct EngineOptionFacts {
  std::string type;  // "check", "spin", "combo", "string", "button"
  std::int64_t min = 0, max = 0;
  std::vector<std::string> choices;
  std::string default_value;
};
std::string engine_option_description(const EngineOptionFacts& option);

}  // namespace quendral
