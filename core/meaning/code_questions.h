#pragma once
// When a question to Ask is about program code: its sources are mostly
// program source files, or the question names something that reads as
// code. Then the code model of [search] answers it.

#include <string_view>
#include <vector>

#include "core/meaning/ask_sources.h"

namespace quendral {

// Code, but no build script, project file, configuration or data format.
bool is_program_source(std::string_view path);
// At least one of the counted sources (names with a dot past their first
// byte) is program source, and at least half of them are.
bool sources_mostly_code(const std::vector<AskSource>& sources);
// A word of the question holds "::", is camelCase or snake_case, ends in
// "()" or is the name of a program source file.
bool question_names_code(std::string_view question);

}  // namespace quendral
