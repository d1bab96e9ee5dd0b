/*
 * Sizes, cuts and runs a batch of work on short-lived threads. The thread count comes from the
 * processors, lowered when few descriptors are free; it shapes the pieces and also limits how many
 * run at once. Running threads share one counter to claim pieces, and the first exception is held
 * until they have all been joined.
 */
#include "core/replace/replace_threads.h"


#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/fs/walk_limits.h"
#include "core/platform/available_parallelism.h"

namespace quendral {

std::size_t replace_threads() { return available_parallelism().value_or(1); }

std::size_t replace_threads(std::size_t each, std::size_t kept) {
  // Left for the rest of the program, which opens files of its own.
  constexpr std::uint64_t kSpare = 16;
  const std::size_t most = replace_threads();
  const auto free = free_descriptors();
  if (!free) return most;
  const std::uint64_t wanted = kept + kSpare;
  // Also keeps the unsigned subtraction below from wrapping. With 100 free, `kept` 4 and `each` 3,
  // 80 / 3 allows 26 threads, if there are that many processors.
  if (*free <= wanted) return 1;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>((*free - wanted) / std::max<std::size_t>(each, 1), 1, most));
}

void run_replace_pieces(std::size_t count, const std::function<void(std::size_t)>& piece, std::size_t at_once) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::exception_ptr failure;
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        piece(i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min(count, std::max<std::size_t>(at_once, 1)) - 1;
  std::vector<std::thread> threads;
  // Reserved before any thread starts: a failed growth later would unwind past joinable threads
  // and end the program.
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there are do the rest
    }
  }
  work();
  // `work` refers to locals of this call, so every helper must end before it returns or throws.
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::vector<std::size_t>> replace_folder_pieces(const std::vector<ReplaceFolderKey>& folders,
                                                            std::size_t threads) {
  constexpr std::size_t kSmallest = 32;
  const std::size_t n = folders.size();
  const std::size_t share = std::max<std::size_t>(1, threads) * 4;
  // Rounded up: 1000 items on 4 threads make 16 shares and pieces of at most 63, so a folder of
  // 150 gives 63, 63 and 24.
  const std::size_t most = std::max(kSmallest, (n + share - 1) / share);
  std::vector<std::vector<std::size_t>> by_folder;
  std::map<ReplaceFolderKey, std::size_t> folder_of;
  for (std::size_t i = 0; i < n; ++i) {
    auto [at, added] = folder_of.emplace(folders[i], by_folder.size());
    if (added) by_folder.emplace_back();
    by_folder[at->second].push_back(i);
  }
  std::vector<std::vector<std::size_t>> pieces;
  for (std::size_t round = 0;; ++round) {
    bool any = false;
    for (const std::vector<std::size_t>& items : by_folder) {
      const std::size_t begin = round * most;
      if (begin >= items.size()) continue;
      const std::size_t end = std::min(items.size(), begin + most);
      pieces.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(begin),
                          items.begin() + static_cast<std::ptrdiff_t>(end));
      any = true;
    }
    if (!any) break;
  }
  return pieces;
}

}  // namespace quendral
