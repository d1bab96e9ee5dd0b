#pragma once
// The find worker: the one long-lived thread that answers the find dialog.
// It lets a burst of typing settle (80 ms without a newer request), answers
// only the newest request of it, and sends one result for each request it
// answers, or two: the names and words first, while the files about the
// words are still looked for, then the whole answer, unless a newer request
// came in between: a newer request ends the wait for the whole answer of
// an older one, however long its model server takes. It never reports an
// error: every failure ends in a result, possibly empty.

#include <chrono>
#include <functional>
#include <optional>

#include "app/find/find_events.h"
#include "core/base/channel.h"
#include "core/helper/helper_client.h"
#include "core/helper/local_find.h"

namespace quendral {

// How a request is answered: by the helper, else locally. What it hands
// `so_far` goes to the dialog at once; while the rest is awaited it asks
// `wanted` again and again, and gives the wait up once that says no (a
// newer request came). None when it stopped.
using FindAnswerer = std::function<std::optional<helper::Found>(
    const helper::Request::Find&, const helper::FindSoFar& so_far, const helper::FindWanted& wanted)>;

struct FindSettle {
  std::chrono::milliseconds quiet{80};
  // Sleeps the whole time asked, also when interrupted.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The worker's body: runs until the request channel closes or the result's
// receiver is gone.
void find_worker(Receiver<FindWorkerRequest> requests, Sender<FindResultBatch> results, FindAnswerer answer,
                 FindSettle settle = {});

// The answerer of the program: `answer_find_in_turns` on the shared client,
// the whole finds over one connection of the answerer's own; with no
// client, the empty answer.
FindAnswerer helper_find_answerer(helper::SharedHelperClient client);

}  // namespace quendral
