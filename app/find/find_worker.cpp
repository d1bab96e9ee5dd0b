#include "app/find/find_worker.h"

#include <thread>
#include <utility>

#include "core/helper/local_find.h"

namespace quendral {

namespace {

constexpr std::chrono::hours kIdleWait{1};

// The newest of the requests waiting now, when there is one.
bool take_newer(Receiver<FindWorkerRequest>& requests, FindWorkerRequest& current) {
  bool took = false;
  FindWorkerRequest newer;
  while (requests.try_recv(newer) == RecvStatus::Value) {
    current = std::move(newer);
    took = true;
  }
  return took;
}

}  // namespace

void find_worker(Receiver<FindWorkerRequest> requests, Sender<FindResultBatch> results, FindAnswerer answer,
                 FindSettle settle) {
  if (!settle.sleep) settle.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  for (;;) {
    FindWorkerRequest current;
    RecvStatus got = RecvStatus::Empty;
    while (got == RecvStatus::Empty) got = requests.recv_for(current, kIdleWait);
    if (got == RecvStatus::Closed) return;
    // Settle: a request is answered only after a quiet time in which no
    // newer one came.
    for (;;) {
      take_newer(requests, current);
      settle.sleep(settle.quiet);
      if (!take_newer(requests, current)) break;
    }
    FindResultBatch batch{current.generation, answer(current.find)};
    if (!results.send(std::move(batch))) return;
  }
}

FindAnswerer helper_find_answerer(helper::SharedHelperClient client) {
  return [client = std::move(client)](const helper::Request::Find& find) {
    if (!client) return helper::Found{};
    return helper::answer_find(*client, find);
  };
}

}  // namespace quendral
