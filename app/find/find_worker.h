#pragma once
// The find worker: the one long-lived thread that answers the find dialog.
// It lets a burst of typing settle (80 ms without a newer request), answers
// only the newest request of it, and sends exactly one result for each
// request it answers. It never reports an error: every failure ends in a
// result, possibly empty.

#include <chrono>
#include <functional>

#include "app/find/find_events.h"
#include "core/base/channel.h"
#include "core/helper/helper_client.h"

namespace quendral {

// How a request is answered: by the helper, else locally.
using FindAnswerer = std::function<helper::Found(const helper::Request::Find&)>;

struct FindSettle {
  std::chrono::milliseconds quiet{80};
  // Sleeps the whole time asked, also when interrupted.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The worker's body: runs until the request channel closes or the result's
// receiver is gone.
void find_worker(Receiver<FindWorkerRequest> requests, Sender<FindResultBatch> results, FindAnswerer answer,
                 FindSettle settle = {});

// The answerer of the program: `answer_find` on the shared client; with no
// client, the empty answer.
FindAnswerer helper_find_answerer(helper::SharedHelperClient client);

}  // namespace quendral
