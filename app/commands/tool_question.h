#pragma once
// What a tool's plan answers, put before the user: the question whose yes
// starts the job, or the refusal of a tool that cannot run with the way to
// the settings where it is chosen.

#include <functional>
#include <string>

#include "core/tools/export_question.h"

namespace quendral {

struct App;

void open_tool_question(App& app, const std::string& title, const ExportQuestion& answer, std::string yes_verb,
                        std::string feature, std::function<void(App&)> on_yes);

}  // namespace quendral
