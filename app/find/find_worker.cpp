#include "app/find/find_worker.h"

#include <memory>
#include <thread>
#include <utility>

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
  // A request that came while the last answer was under way and ended it.
  std::optional<FindWorkerRequest> next;
  for (;;) {
    FindWorkerRequest current;
    if (next) {
      current = std::move(*std::exchange(next, std::nullopt));
    } else {
      RecvStatus got = RecvStatus::Empty;
      while (got == RecvStatus::Empty) got = requests.recv_for(current, kIdleWait);
      if (got == RecvStatus::Closed) return;
    }
    // Settle: a request is answered only after a quiet time in which no
    // newer one came.
    for (;;) {
      take_newer(requests, current);
      settle.sleep(settle.quiet);
      if (!take_newer(requests, current)) break;
    }
    const std::uint64_t generation = current.generation;
    bool receiver_gone = false;
    // A newer request ends what is left of this one, and is the next.
    const helper::FindWanted wanted = [&] {
      FindWorkerRequest newer;
      if (!take_newer(requests, newer)) return true;
      next = std::move(newer);
      return false;
    };
    const helper::FindSoFar so_far = [&](const helper::Found& found) {
      if (!results.send(FindResultBatch{generation, found})) {
        receiver_gone = true;
        return false;
      }
      return wanted();
    };
    std::optional<helper::Found> found = answer(current.find, so_far, wanted);
    if (receiver_gone) return;
    if (!found) continue;
    if (!results.send(FindResultBatch{generation, std::move(*found)})) return;
  }
}

FindAnswerer helper_find_answerer(helper::SharedHelperClient client) {
  // Called on the worker's thread only; the function is copied around, so
  // the connection travels in a shared holder.
  auto own = std::make_shared<std::optional<helper::HelperConnection>>();
  return [client = std::move(client), own](const helper::Request::Find& find, const helper::FindSoFar& so_far,
                                           const helper::FindWanted& wanted) -> std::optional<helper::Found> {
    if (!client) return helper::Found{};
    return helper::answer_find_in_turns(*client, find, so_far, wanted, *own);
  };
}

}  // namespace quendral
