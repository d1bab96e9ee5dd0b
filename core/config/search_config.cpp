/*
 * Gives the search defaults, which are the member initialisers of SearchConfig.
 */
#include "core/config/search_config.h"

namespace quendral {

SearchConfig default_search_config() { return SearchConfig{}; }

}  // namespace quendral
