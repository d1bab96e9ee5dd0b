#pragma once
// Work started on a thread of its own, so that the caller goes on meanwhile
// and takes the outcome from the future later. When the system starts no
// more threads, the work runs on the thread that asks for its outcome.

#include <future>
#include <system_error>
#include <utility>

namespace quendral {

template <class Work>
auto on_own_thread(Work work) -> std::future<decltype(work())> {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

}  // namespace quendral
