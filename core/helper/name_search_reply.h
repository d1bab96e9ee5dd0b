#pragma once
// The reply to a name search written straight from the index's results: the
// very line that write_reply_json gives for the same hits as a Results
// reply, without first making a path object (and its list of components)
// of every hit. A long list of hits is most of the time a search takes.

#include <string>

#include "core/index/name_search.h"

namespace quendral::helper {

// Appends the reply to `out` (without the newline).
void write_name_search_reply(const NameResults& found, std::string& out);

}  // namespace quendral::helper
