#pragma once
// A find answered by the program itself, when no helper gives a "found":
// the kind comes from the query's prefix, names are searched in the
// program's own name index, and a note says why words in files were not;
// and the find of the program's worker, in two turns.

#include <functional>
#include <optional>

#include "core/helper/helper_client.h"
#include "core/helper/request.h"
#include "core/helper/search_results.h"

namespace quendral {
struct SharedNameIndex;
}

namespace quendral::helper {

// The local answer. `names` is the index to search, none when a helper is
// connected but did not answer (its names are then not ours to search);
// `text_on` is the [search] switch `text`, which picks the note, and
// `helper_silent` says that a helper runs but gave no answer: then the
// note says so, not that background reading is not running.
Found find_without_helper(const Request::Find& find, bool text_on, const SharedNameIndex* names,
                          bool helper_silent = false);

// One exchange with the helper; whatever is not a "found" is answered
// locally, starting the program's own name index when no helper could be
// reached (from then on the client answers every exchange with nothing,
// until a helper is asked to start). A helper that holds its lock but did
// not answer is said so, and its names are not searched here.
Found answer_find(HelperClient& client, const Request::Find& find);

// What a find has found so far: the names and words, while files about the
// words are still looked for. False when the rest is no longer wanted (a
// newer find waits).
using FindSoFar = std::function<bool(const Found&)>;
// Asked again and again while the rest is awaited: false when it is no
// longer wanted.
using FindWanted = std::function<bool()>;

// A find in two turns, so that a model server that keeps the search by
// meaning waiting never holds back the names and words: first the find
// without it, answered as `answer_find` answers; when the helper left the
// search by meaning for later, that answer goes to `so_far`, then the whole
// find is asked for, over `own`, a connection of the caller's, so that the
// client's shared one is free for the next find and every other request
// meanwhile. None when `so_far` wanted no more, or `wanted` said so while
// the whole find was awaited (its wait is then given up). A helper that
// does not answer the second turn leaves the first one's names and words,
// with the reason that it did not answer.
std::optional<Found> answer_find_in_turns(HelperClient& client, const Request::Find& find, const FindSoFar& so_far,
                                          const FindWanted& wanted, std::optional<HelperConnection>& own);

}  // namespace quendral::helper
