/*
 * Fills two probes that answer from the shared look for model servers, each using the search
 * settings it is handed when called.
 */
#include "app/shell/model_server_notices.h"

#include "core/meaning/servers/server_look.h"
#include "core/models/model_advice.h"
#include "core/models/speed_advice.h"
#include "core/notices/notices.h"

namespace quendral {

void add_model_server_probes(NoticeProbes& probes) {
  probes.ollama_speed_advice = [](const SearchConfig& search) -> std::optional<NoticeProbes::OllamaAdvice> {
    const auto look = look_for_model_servers_cached(false, search);
    if (!look) return std::nullopt;
    // The number of servers found goes in with the machine, so the advice depends on both.
    auto advice = ollama_speed_advice(look->machine, look->servers.size());
    if (!advice) return std::nullopt;
    return NoticeProbes::OllamaAdvice{advice->text, advice->rest, advice->command};
  };
  probes.model_speed_advice = [](const SearchConfig& search) -> std::optional<std::vector<NoticeProbes::SpeedAdvice>> {
    const auto look = look_for_model_servers_cached(false, search);
    // No look gives nullopt, but a look without advice gives an empty list, so a caller can tell
    // "not known yet" from "nothing to say".
    if (!look) return std::nullopt;
    std::vector<NoticeProbes::SpeedAdvice> out;
    // The speed of this processor is not measured in this build.
    for (const ModelSpeedAdvice& advice : model_speed_advice(search, *look, std::nullopt))
      if (!advice.tip) out.push_back({advice.about_ask, advice.text});
    return out;
  };
}

}  // namespace quendral
