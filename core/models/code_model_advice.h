#pragma once
// A second chat model for questions about code: the code models of the
// configured server with the memory they need, the largest that fits the
// graphics card, one sentence on the situation, and the choices of the
// code-model setting. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/search_config.h"
#include "core/models/ask_model_choices.h"
#include "core/models/model_servers.h"

namespace quendral {

struct CodeAdvice {
  std::vector<std::string> too_large;  // code models that do not fit the card
  std::string text;
  std::optional<std::string> best;
};

// The name says it is made for code ("coder", "codellama" …).
bool is_code_model(std::string_view name);
// The first token of the name that begins with a digit and ends in "b",
// read as a parameter size: "qwen3-coder:30b-a3b" → 30.
std::optional<double> parse_model_params(std::string_view name);

// The chat models made for code of these servers, with their billions.
std::vector<std::pair<std::string, double>> code_models(const std::vector<std::pair<const FoundServer*, bool>>& servers);

CodeAdvice code_model_rows(const SearchConfig& search, const LookResult* look);

// The Ask groups with only what is on disk, the advice's best recommended
// and its too-large ones slow.
std::vector<ModelGroup> server_model_rows(const SearchConfig& search, const LookResult* look, ChatSpeed speed);

}  // namespace quendral
