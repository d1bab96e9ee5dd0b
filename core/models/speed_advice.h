#pragma once
// Where this machine could answer sooner: at most three pieces of advice,
// about Ask's model, the model of code questions and search by meaning,
// each with its sentence, a short form, an optional button and the
// [search] changes the button makes. Pure; applying them is the caller's.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/config/search_config.h"
#include "core/models/ask_model_choices.h"
#include "core/models/model_servers.h"

namespace quendral {

struct ModelSpeedAdvice {
  std::string text;
  std::string short_text;
  std::optional<std::string> button;
  std::map<std::string, std::string> changes;  // [search] key → text value
  bool about_ask = false;  // else about search by meaning
  bool tip = false;        // a suggestion, not a problem
  bool operator==(const ModelSpeedAdvice&) const = default;
};

// The Ask advice, the code advice, the meaning advice, each when it applies.
std::vector<ModelSpeedAdvice> model_speed_advice(const SearchConfig& search, const LookResult& look, ChatSpeed speed);

}  // namespace quendral
