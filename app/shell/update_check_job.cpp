#include "app/shell/update_check_job.h"

#include <thread>
#include <utility>

#include "core/platform/http_get_process.h"
#include "core/platform/program_folders.h"
#include "core/platform/thread_priority.h"
#include "core/platform/version.h"

namespace quendral {

void update_check_job(Sender<std::string> sender, UpdateCheck check, std::chrono::seconds every,
                      std::chrono::milliseconds first_after) {
  (void)lower_this_thread_priority();
  std::this_thread::sleep_for(first_after);
  for (;;) {
    // Nobody listens any more: the program is ending.
    if (sender.receiver_gone()) return;
    if (auto version = run_update_check_cycle(check))
      if (!sender.send(std::move(*version))) return;
    std::this_thread::sleep_for(every);
  }
}

UpdateCheck program_update_check() {
  UpdateCheck check;
  check.endpoint = release_endpoint();
  check.state_path = state_file_path();
  check.fetch = [](const std::string& url) {
    // A child of this program makes the request, so that libcurl and the
    // TLS libraries, which stay mapped once opened, never join this process.
    return http_get_in_child("/proc/self/exe", url, "quendral/" + std::string(kProgramVersion),
                             std::chrono::seconds(5));
  };
  check.now_seconds = [] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  return check;
}

}  // namespace quendral
