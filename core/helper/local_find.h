#pragma once
// A find answered by the program itself, when no helper gives a "found":
// the kind comes from the query's prefix, names are searched in the
// program's own name index, and a note says why words in files were not.

#include "core/helper/helper_client.h"
#include "core/helper/request.h"
#include "core/helper/search_results.h"
#include "core/index/name_index.h"

namespace quendral::helper {

// The local answer. `names` is the index to search, none when a helper is
// connected but did not answer (its names are then not ours to search);
// `text_on` is the [search] switch `text`, which picks the note.
Found find_without_helper(const Request::Find& find, bool text_on, const SharedNameIndex* names);

// One exchange with the helper; whatever is not a "found" is answered
// locally, starting the program's own name index when no helper is
// connected (from then on the client answers every exchange with nothing).
Found answer_find(HelperClient& client, const Request::Find& find);

}  // namespace quendral::helper
