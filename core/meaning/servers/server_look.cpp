/*
 * Looks for model servers, rates them against this machine, and keeps the latest look for the
 * whole process. look_for_model_servers always looks afresh, kept_model_server_look only reads
 * what is kept, and look_for_model_servers_cached chooses between the kept look, a blocking one
 * and one in the background. Each new look goes through look_and_keep, which replaces the kept
 * one. Results are shared and constant, so a caller may go on using one after it has been
 * replaced.
 */
#include "core/meaning/servers/server_look.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/meaning/servers/server_discovery.h"
#include "core/meaning/servers/server_placement.h"

namespace quendral {
namespace {

// `lock` guards the stamp, result and `beside`, which are written together and describe the same
// look. `running` stands outside it and is true while a background look is under way.
struct LookCache {
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> stamp;
  std::shared_ptr<const LookResult> result;
  std::optional<ConfiguredServer> beside;  // what the kept look probed besides the seven places
  std::atomic<bool> running{false};
};

LookCache& cache() {
  static LookCache* kept = new LookCache;  // the detached look may outlive exit's destructors
  return *kept;
}

// The GPU detection takes the servers found, so it comes second. ratings[i] belongs to servers[i].
LookResult make_look(const std::optional<ConfiguredServer>& beside) {
  LookResult look;
  look.servers = discover_local_servers(beside);
  look.machine = detect_gpus(look.servers);
  for (const FoundServer& server : look.servers)
    look.ratings.push_back(rate_server(server, look.machine.gpu.has_value(), look.machine.npu));
  return look;
}

std::shared_ptr<const LookResult> look_and_keep(const std::optional<ConfiguredServer>& beside) {
  // The slow probing is done before the lock is taken, so readers of the cache do not wait for it.
  // Of two looks at once, the one that finishes last is kept.
  auto result = std::make_shared<const LookResult>(make_look(beside));
  std::lock_guard hold(cache().lock);
  cache().stamp = std::chrono::steady_clock::now();
  cache().result = result;
  cache().beside = beside;
  return result;
}

}  // namespace

std::shared_ptr<const LookResult> look_for_model_servers(const SearchConfig& search) {
  return look_and_keep(configured_server_beside(search));
}

// Null until a first look has finished.
std::shared_ptr<const LookResult> kept_model_server_look() {
  std::lock_guard hold(cache().lock);
  return cache().result;
}

std::shared_ptr<const LookResult> look_for_model_servers_cached(bool wait, const SearchConfig& search) {
  std::optional<ConfiguredServer> beside = configured_server_beside(search);
  std::shared_ptr<const LookResult> kept;
  std::optional<std::chrono::steady_clock::time_point> stamp;
  bool same_place = false;
  {
    std::lock_guard hold(cache().lock);
    kept = cache().result;
    stamp = cache().stamp;
    // A look made for another configured server does not count as fresh, however recent it is.
    same_place = cache().beside == beside;
  }
  if (kept && stamp && same_place) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - *stamp);
    if (age.count() < kLookFreshSeconds) return kept;
  }
  if (wait) return look_and_keep(beside);
  // exchange lets one caller through, so at most one background look runs at a time; the others go
  // straight to the return.
  if (!cache().running.exchange(true)) {
    try {
      std::thread([beside = std::move(beside)] {
        ::pthread_setname_np(::pthread_self(), "quendral-look");
        (void)look_and_keep(beside);
        cache().running = false;
      }).detach();
    } catch (const std::system_error&) {
      cache().running = false;  // no thread now: a later call tries again
    }
  }
  // Without waiting, the answer may be null, out of date or made for other settings; the
  // background look serves later calls.
  return kept;
}

}  // namespace quendral
