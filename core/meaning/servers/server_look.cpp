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

struct LookCache {
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> stamp;
  std::shared_ptr<const LookResult> result;
  std::atomic<bool> running{false};
};

LookCache& cache() {
  static LookCache* kept = new LookCache;  // the detached look may outlive exit's destructors
  return *kept;
}

LookResult make_look() {
  LookResult look;
  look.servers = discover_local_servers();
  look.machine = detect_gpus(look.servers);
  for (const FoundServer& server : look.servers)
    look.ratings.push_back(rate_server(server, look.machine.gpu.has_value(), look.machine.npu));
  return look;
}

}  // namespace

std::shared_ptr<const LookResult> look_for_model_servers() {
  auto result = std::make_shared<const LookResult>(make_look());
  std::lock_guard hold(cache().lock);
  cache().stamp = std::chrono::steady_clock::now();
  cache().result = result;
  return result;
}

std::shared_ptr<const LookResult> kept_model_server_look() {
  std::lock_guard hold(cache().lock);
  return cache().result;
}

std::shared_ptr<const LookResult> look_for_model_servers_cached(bool wait) {
  std::shared_ptr<const LookResult> kept;
  std::optional<std::chrono::steady_clock::time_point> stamp;
  {
    std::lock_guard hold(cache().lock);
    kept = cache().result;
    stamp = cache().stamp;
  }
  if (kept && stamp) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - *stamp);
    if (age.count() < kLookFreshSeconds) return kept;
  }
  if (wait) return look_for_model_servers();
  if (!cache().running.exchange(true)) {
    try {
      std::thread([] {
        ::pthread_setname_np(::pthread_self(), "quendral-look");
        (void)look_for_model_servers();
        cache().running = false;
      }).detach();
    } catch (const std::system_error&) {
      cache().running = false;  // no thread now: a later call tries again
    }
  }
  return kept;
}

}  // namespace quendral
