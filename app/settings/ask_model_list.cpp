#include "app/settings/ask_model_list.h"

#include <memory>
#include <string>

#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/meaning/servers/server_look.h"
#include "core/models/chat_speed.h"
#include "core/models/code_model_advice.h"

namespace quendral {
namespace {

std::string joined(const std::vector<Message>& pieces) {
  std::string out;
  for (const Message& piece : pieces) {
    if (!out.empty()) out += " · ";
    out += render(piece);
  }
  return out;
}

}  // namespace

std::vector<Choice> server_model_choices(const std::vector<ModelGroup>& groups, bool looked) {
  std::vector<Choice> out;
  for (const ModelGroup& group : groups) {
    std::string title = joined(group.title);
    if (group.note && !looked) title += " (" + render(*group.note) + ")";
    out.push_back({std::string(kHeadChoice), std::move(title)});
    if (group.note && looked)
      out.push_back({std::string(kSetupChoice), render(*group.note) + ": " + tr("settings.ask_set_up_server")});
    for (const ModelChoice& choice : group.choices) {
      std::string label = joined(choice.label);
      if (choice.recommended) label += " [" + tr("setup.recommended") + "]";
      if (choice.slow) label += " [" + tr("settings.ask_slow_here") + "]";
      out.push_back({choice.value, std::move(label)});
    }
  }
  return out;
}

std::vector<Choice> ask_model_choices(const SearchConfig& search) {
  // Read as it stands: the lists are made while drawing too, and the keys
  // of the screen are what start a fresh look.
  const std::shared_ptr<const LookResult> look = kept_model_server_look();
  std::vector<Choice> out =
      server_model_choices(model_server_summary(search, look.get(), chat_speed_if_measured()), look != nullptr);
  out.push_back({std::string(kOtherChoice), tr("settings.ask_other")});
  out.push_back({std::string(), tr("settings.ask_off")});
  return out;
}

std::vector<Choice> ask_code_model_choices(const SearchConfig& search) {
  const std::shared_ptr<const LookResult> look = kept_model_server_look();
  std::vector<Choice> out;
  out.push_back({std::string(kHeadChoice), look ? code_model_rows(search, look.get()).text : tr("common.loading")});
  out.push_back({std::string(), tr("settings.code_same")});
  for (Choice& choice :
       server_model_choices(server_model_rows(search, look.get(), chat_speed_if_measured()), look != nullptr))
    out.push_back(std::move(choice));
  out.push_back({std::string(kOtherChoice), tr("settings.ask_other")});
  return out;
}

}  // namespace quendral
