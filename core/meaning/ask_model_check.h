#pragma once
// Whether the chosen Ask model can answer at all: a built-in model's files
// on disk, or the model server's own statement of what the model can do.

#include "core/base/result.h"
#include "core/config/search_config.h"

namespace quendral {

// Nothing for an empty ask_model or a model that can chat; otherwise why
// not. With `probe`, a server with the OpenAI API is asked one token.
Status check_ask_model(const SearchConfig& search, bool probe);

}  // namespace quendral
