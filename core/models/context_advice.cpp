/*
 * Compares Ask's context setting with the window its server model reports, and suggests another
 * size when the window is at least twice the setting or smaller than it.
 */
#include "core/models/context_advice.h"

#include <algorithm>

#include "core/i18n/tr.h"
#include "core/models/builtin_models.h"

namespace quendral {

std::optional<std::pair<std::uint64_t, std::string>> context_window_advice(const SearchConfig& search,
                                                                           const LookResult* look) {
  const std::uint64_t now = std::clamp<std::uint64_t>(search.ask_context, 2048, 131072);
  if (search.ask_model.empty() || builtin_model(search.ask_model) || !look) return std::nullopt;
  std::optional<std::uint64_t> ctx;
  bool found = false;
  // The first chat model of that name decides, even when it reports no window.
  for (const FoundServer& server : look->servers) {
    for (const ServerModel& model : server.models)
      if (model.chats && model.name == search.ask_model) {
        ctx = model.context;
        found = true;
        break;
      }
    if (found) break;
  }
  if (!ctx) return std::nullopt;
  const auto args = [&] {
    return std::vector<MessageArg>{{"model", search.ask_model}, {"ctx", std::to_string(*ctx)}, {"now", std::to_string(now)}};
  };
  // Rounded down to whole 1024s and capped at 32768: with a setting of 4096, a window of 10000
  // gives 9216 and one of 40000 gives 32768.
  if (*ctx >= 2 * now) return std::pair{std::min<std::uint64_t>(*ctx, 32768) / 1024 * 1024, tr("setup.context_more", args())};
  if (*ctx < now) return std::pair{*ctx / 1024 * 1024, tr("setup.context_over", args())};
  return std::nullopt;
}

}  // namespace quendral
