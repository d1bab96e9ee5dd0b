#pragma once
// Apache Tika's server in a container without network, for the formats no
// reader of ours knows (OneNote, XPS, CHM, Outlook data files, MHTML, Hangul
// and Access files). The server is started on demand, restarted after about
// a hundred documents, never started more than three times a minute and
// left alone for ten minutes after a failed start. Each request goes through
// a relay the runtime's exec starts inside the container, which connects to
// the server's loopback port there; the document is streamed into it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/extract/tika_http.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

struct Config;

// Which runtime, image and container serve the documents, or why none do.
struct TikaSetup {
  enum class Kind : std::uint8_t {
    off,         // the settings do not switch it on (or cannot be read)
    no_runtime,  // neither podman nor docker
    no_image,    // no image is set for "tika"
    container,
  };
  Kind kind = Kind::off;
  ContainerRuntime runtime;
  std::string image;
  std::string container_name;
};

// "quendral-tika-" and eight hex digits of a fixed hash of the cache folder:
// every program and helper of one user address the same container.
std::string tika_container_name(const std::filesystem::path& cache);

// The setup for these settings (null: they could not be read).
TikaSetup make_tika_setup(const Config* config, const std::filesystem::path& cache);

// The setup of this process, made once from the settings on disk.
const TikaSetup& tika_setup();

// The server's condition for the helper's status.
struct TikaCondition {
  enum class Kind : std::uint8_t { pulling, ready, no_runtime, failed };
  Kind kind = Kind::ready;
  std::string text;  // pulling: the pull's newest line; failed: why
};

inline constexpr std::chrono::seconds kTikaFailurePause{600};
inline constexpr std::chrono::seconds kTikaRunningTrust{240};
inline constexpr std::chrono::seconds kTikaStartWithin{90};
inline constexpr std::uint64_t kTikaExchangeSeconds = 120;

class TikaServer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TikaServer(TikaSetup setup);
  const TikaSetup& setup() const { return setup_; }

  // The image is there (set by the search helper); while clear, no
  // document is sent.
  std::atomic<bool> usable{false};

  // The monotonic clock and the pause between probes of a starting server.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;
  std::uint64_t exchange_seconds = kTikaExchangeSeconds;

  // The document's text, or none: off, not usable, unreadable, larger than
  // `limit` (all ones: no limit), a failure less than ten minutes ago, a
  // server that would not start or answer, or an answer without text.
  std::optional<std::string> extract(const std::string& path, std::uint64_t limit);

  // One request through the relay: `head`, then `length` bytes of the open
  // file `file` when it is given.
  TikaAnswer exchange(const std::string& head, int file = -1, std::uint64_t length = 0);

  // Trusted for four minutes after the server last answered; asked of the
  // runtime otherwise.
  bool container_running();
  // Removes the container, running or not.
  void remove_container();
  // A failure less than ten minutes ago (or a clock gone backwards).
  bool failed_recently();
  // Logs "Apache Tika: MESSAGE", keeps it as the last error with the time,
  // and gives it back.
  std::string fail(std::string message);
  // Keeps `message` as the last error without blocking starts (a failed
  // image pull).
  void keep_error(std::string message);

  // Absent when off; otherwise what the helper's status shows.
  std::optional<TikaCondition> condition();

  // The image was downloaded by this process.
  std::atomic<bool> image_pulled{false};

 private:
  bool start();
  bool take_start_slot();
  void confirm_running();
  bool has_last_use();
  void note_image_daily();

  TikaSetup setup_;
  std::mutex error_lock_;
  std::optional<std::string> last_error_;
  std::mutex failure_lock_;
  std::optional<Clock::time_point> failed_at_;
  std::mutex running_lock_;
  std::optional<Clock::time_point> last_use_;
  std::mutex starts_lock_;
  std::vector<Clock::time_point> starts_;
  std::atomic<std::uint32_t> requests_{0};
  std::mutex start_lock_;
  std::atomic<std::int64_t> image_stamp_{-1};
};

// The server of this process, made from tika_setup() on first use.
TikaServer& tika_server();

// Downloads the server's image; on success the server becomes usable and
// the image's use is noted; a failure is logged and kept as the last error.
void pull_tika_image(TikaServer& server, const std::function<std::string(const Error&)>& error_text);

}  // namespace quendral
