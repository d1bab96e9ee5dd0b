/*
 * Chooses the chess engine from the configuration, starts it and copies its name and offered
 * options into the outcome. When there is no engine to run or it does not start, the outcome comes
 * back early, marked as failed, with the rendered reason as its text.
 */
#include "app/settings/engine_test_job.h"

#include "core/config/config.h"
#include "core/engine/engine_choice.h"
#include "core/engine/engine_settings.h"
#include "core/engine/uci_engine.h"
#include "core/games/engine_options.h"
#include "core/i18n/render.h"

namespace quendral {

EngineTestOutcome engine_test_job(const Config& config) {
  EngineTestOutcome outcome;
  const EngineChoice choice = choose_chess_engine(config);
  if (!choice.command) {
    outcome.failed = true;
    outcome.text = render(choice.missing);
    return outcome;
  }
  // Kept for the loop below: the upper bound of a spin option depends on it.
  const bool container = std::holds_alternative<ContainerEngine>(*choice.command);
  if (const auto* installed = std::get_if<InstalledEngine>(&*choice.command)) outcome.command = installed->program;
  else outcome.command = std::get<ContainerEngine>(*choice.command).image;
  Result<UciEngine> engine = start_uci_engine(*choice.command, [] { return false; });
  if (!engine) {
    outcome.failed = true;
    outcome.text = render(engine.error());
    return outcome;
  }
  for (const EngineOption& option : engine->options) {
    if (!uci_option_is_offered(option)) continue;
    EngineOption row = option;
    if (row.type == "spin") row.max = spin_option_max(option, container);
    outcome.options.push_back(std::move(row));
  }
  outcome.name = engine->name;
  outcome.text = engine_name_and_version(engine->name);
  // The engine is moved away here, so its name and options have to be read before.
  quit_engine(std::move(*engine));
  return outcome;
}

}  // namespace quendral
