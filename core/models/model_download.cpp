/*
 * Downloads model files over HTTP with libcurl and puts each in place only after its size and
 * SHA-256 match. For each file a reader thread runs the transfer and pushes the body into a
 * bounded BodyPipe, while the calling thread takes pieces out, hashes them, writes them to a
 * temporary file and watches for cancellation. Both threads share one Transfer, which must outlive
 * the reader, so the reader is joined on every way out. A final rename gives the checked file its
 * real name.
 */
#include "core/models/model_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/base/owned_fd.h"
#include "core/checksums/digest.h"
#include "core/platform/curl_library.h"
#include "core/platform/environment_lock.h"
#include "core/platform/process_running.h"

namespace quendral {

namespace {

constexpr std::string_view kPublicHub = "https://huggingface.co";
constexpr std::string_view kUserAgent = "quendral/2.34.0";
constexpr std::size_t kTakeAtOnce = 1 << 20;          // the download loop's bite
constexpr std::size_t kQueuedAtMost = 8 << 20;        // the reader waits beyond this
constexpr auto kWaitStep = std::chrono::milliseconds(100);
constexpr auto kHeadTimeout = std::chrono::seconds(60);

// "host" of "scheme://host[:port]/…".
std::string host_of(std::string_view origin) {
  if (const auto scheme = origin.find("://"); scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  origin = origin.substr(0, origin.find_first_of("/?#"));
  // An IPv6 address has colons of its own, so it is cut after its bracket and not at the last
  // colon.
  if (origin.starts_with('[')) return std::string(origin.substr(0, origin.find(']') + 1));
  return std::string(origin.substr(0, origin.rfind(':')));
}

bool loopback_host(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// The body of one response, handed from the reader thread to the download
// loop in pieces.
class BodyPipe {
 public:
  // The reader's side; false asks libcurl to stop.
  bool put(const char* data, std::size_t n) {
    std::unique_lock hold(lock_);
    // The limit is checked before the piece is added, so the queue can exceed it by one piece.
    // This wait slows the transfer down to the speed of the disk instead of filling memory.
    room_.wait(hold, [&] { return abort_ || queued_ < kQueuedAtMost; });
    if (abort_) return false;
    // Copied, because libcurl's buffer is valid only during the callback.
    pieces_.emplace_back(data, n);
    queued_ += n;
    ready_.notify_one();
    return true;
  }
  // Called once, after the last put. Code and reason are set under the same lock as the flag, so
  // whoever sees the end also sees its result.
  void finish(CURLcode code, std::string why) {
    std::lock_guard hold(lock_);
    finished_ = true;
    code_ = code;
    why_ = std::move(why);
    ready_.notify_one();
  }
  // Wakes a reader blocked in put(). Queued pieces stay, and take() still hands them out before it
  // reports the end.
  void abort() {
    std::lock_guard hold(lock_);
    abort_ = true;
    room_.notify_all();
  }
  bool aborted() const {
    std::lock_guard hold(lock_);
    return abort_;
  }

  enum class Took { bytes, waiting, finished };
  // Up to kTakeAtOnce bytes into `out`, waiting one step at most.
  Took take(std::string& out) {
    out.clear();
    std::unique_lock hold(lock_);
    // The wait is bounded so that the caller regains control about every 100 ms and can notice a
    // cancellation while no data arrives.
    if (pieces_.empty() && !finished_) ready_.wait_for(hold, kWaitStep, [&] { return !pieces_.empty() || finished_; });
    // Joins small pieces into one larger write: 64 pieces of 16 KiB make exactly the 1 MiB limit.
    while (!pieces_.empty() && out.size() + pieces_.front().size() <= kTakeAtOnce) {
      out += pieces_.front();
      queued_ -= pieces_.front().size();
      pieces_.pop_front();
    }
    // Without this, a piece above the limit would never leave the queue and the loop would not
    // end.
    if (out.empty() && !pieces_.empty()) {  // one piece larger than the bite
      out.swap(pieces_.front());
      queued_ -= out.size();
      pieces_.pop_front();
    }
    room_.notify_all();
    if (!out.empty()) return Took::bytes;
    // The end is reported only once the queue is empty, so no received bytes are lost; after that,
    // every further call gives `finished` again.
    return finished_ ? Took::finished : Took::waiting;
  }
  CURLcode code() const {
    std::lock_guard hold(lock_);
    return code_;
  }
  std::string why() const {
    std::lock_guard hold(lock_);
    return why_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> pieces_;
  std::size_t queued_ = 0;
  bool finished_ = false;
  bool abort_ = false;
  CURLcode code_ = CURLE_OK;
  std::string why_;
};

struct Transfer {
  BodyPipe pipe;
  std::atomic<bool> head_seen{false};
  std::atomic<bool> head_late{false};
  // Taken when the object is made, just before the reader starts, so the head timeout also covers
  // name lookup and connecting.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->head_seen = true;
  // Returning fewer bytes than were offered makes libcurl end the transfer with an error.
  return t->pipe.put(data, size * count) ? size * count : 0;
}

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
  // Only the arrival of a header line matters, not its content; the full size must be returned or
  // libcurl fails the transfer.
  static_cast<Transfer*>(user)->head_seen = true;
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl calls this even while nothing arrives, so an abort also reaches a stalled transfer
  // that never gets to put(). Any non-zero result ends it.
  if (t->pipe.aborted()) return 1;
  if (!t->head_seen && std::chrono::steady_clock::now() - t->started > kHeadTimeout) {
    t->head_late = true;
    return 1;
  }
  return 0;
}

// The reader thread's work: one GET, its body into the pipe.
void fetch(const CurlTable& curl, const std::string& url, Transfer& t) {
  Curl* handle = curl.easy_init();
  if (handle == nullptr) {
    // finish() is needed on this path too; the download loop waits until it has been called.
    t.pipe.finish(CURLE_FAILED_INIT, curl.easy_strerror(CURLE_FAILED_INIT));
    return;
  }
  curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
  // The temporary string may vanish after this line, since libcurl copies string options.
  curl.easy_setopt(handle, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Makes answers of 400 and above fail the transfer, so that an error page is not taken for the
  // file's contents.
  curl.easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 20L);
  // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
  // threads.
  curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl.easy_setopt(handle, CURLOPT_WRITEDATA, &t);
  curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl.easy_setopt(handle, CURLOPT_HEADERDATA, &t);
  // Progress reports are off by default; without this line on_progress is never called, and
  // neither the head timeout nor an abort during a stall would work.
  curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
  CURLcode code = curl.easy_perform(handle);
  // Both reasons for stopping in on_progress give the same code; head_late tells them apart, so
  // that the user reads of a timeout.
  if (code == CURLE_ABORTED_BY_CALLBACK && t.head_late) code = CURLE_OPERATION_TIMEDOUT;
  curl.easy_cleanup(handle);
  t.pipe.finish(code, code == CURLE_OK ? std::string() : std::string(curl.easy_strerror(code)));
}

// The process that wrote a temporary name "<file>.<pid>-<n>.part" is still
// running; names of another form belong to no running download.
bool writer_running(const std::string& name) {
  const pid_t pid = temp_name_owner(name, ".part");
  return pid > 0 && process_is_running(pid);  // this process's own downloads too
}

// Removes the ".part" files of downloads that are no longer running.
void remove_stale_parts(const std::filesystem::path& folder) {
  std::error_code ec;
  // increment() sets `ec` afresh, so a file that cannot be removed does not end the walk. A folder
  // that cannot be opened ends it at once.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 5 && name.ends_with(".part") && !writer_running(name)) std::filesystem::remove(it->path(), ec);
  }
}

// A temporary name no other attempt uses, created here.
Result<std::pair<OwnedFd, std::filesystem::path>> create_temporary(const std::filesystem::path& target) {
  // The process id separates processes and the counter separates attempts within one: "model.bin"
  // becomes "model.bin.4242-0.part". The name lies beside the target, so the later rename stays in
  // one folder.
  static std::atomic<std::uint64_t> counter{0};
  for (;;) {
    std::filesystem::path temp = target;
    temp += "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    // O_EXCL refuses an existing name, so two writers never share a file; the loop then tries the
    // next number.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{OwnedFd(fd), temp};
    if (errno != EEXIST) return Error::os(errno, temp.string());
  }
}

Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    // write() may take only part of the bytes, so the rest is offered again; an interrupted call
    // is repeated.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, path.string());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Fetches one file into `target` through a temporary name of its own.
Status download_one(const CurlTable& curl, const std::string& origin, const ModelFile& file,
                    const std::filesystem::path& target, DownloadProgress& progress) {
  const std::string url = origin + "/" + std::string(file.repository) + "/resolve/" + std::string(file.revision) +
                          "/" + std::string(file.name);
  // Done before the thread starts, so this early return has nothing to join.
  auto digest = Digest::start(ChecksumAlgo::Sha256);
  if (!digest) return digest.error();
  Transfer transfer;
  // The thread holds references to locals of this function, and destroying a joinable std::thread
  // ends the program. Any return added below must go through stop() or follow a join.
  std::thread reader([&] { fetch(curl, url, transfer); });
  std::optional<std::pair<OwnedFd, std::filesystem::path>> temp;
  auto stop = [&](std::optional<Error> error) -> Status {
    // Order matters: the abort releases a reader waiting for room, draining lasts until it has
    // called finish(), and only then is it joined. The temporary file goes last.
    transfer.pipe.abort();
    std::string rest;
    while (transfer.pipe.take(rest) != BodyPipe::Took::finished) {
    }
    reader.join();
    if (temp) {
      temp->first.close();
      std::error_code ec;
      std::filesystem::remove(temp->second, ec);
    }
    if (error) return *error;
    return {};
  };

  std::uint64_t received = 0;
  std::string piece;
  for (;;) {
    const BodyPipe::Took took = transfer.pipe.take(piece);
    if (took == BodyPipe::Took::finished) break;
    if (took == BodyPipe::Took::waiting) {
      if (progress.cancel) return stop(Error::message("download.cancelled"));
      continue;
    }
    if (!temp) {  // made once the answer has begun, so a refused request leaves nothing
      auto made = create_temporary(target);
      if (!made) return stop(made.error());
      temp.emplace(std::move(*made));
    }
    // Checked before writing, so bytes beyond the expected size never reach the disk.
    if (received + piece.size() > file.size)
      return stop(Error::message("download.too_long", {{"file", std::string(file.name)}}));
    received += piece.size();
    digest->update({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    if (Status wrote = write_all(temp->first.get(), piece, temp->second); !wrote) return stop(wrote.error());
    progress.done += piece.size();
    if (progress.cancel) return stop(Error::message("download.cancelled"));
  }
  // The end has been seen, so the reader has nothing left but to return, and its code is final.
  reader.join();
  if (const CURLcode code = transfer.pipe.code(); code != CURLE_OK) {
    if (temp) {
      temp->first.close();
      std::error_code ec;
      std::filesystem::remove(temp->second, ec);
    }
    // A cancellation takes precedence over a transfer error that came at the same time.
    if (progress.cancel) return Error::message("download.cancelled");
    return download_error(host_of(origin), transfer.pipe.why());
  }
  // The file is still made, so that an expected size of 0 passes through the same checks and
  // rename as any other.
  if (!temp) {  // an empty body
    auto made = create_temporary(target);
    if (!made) return made.error();
    temp.emplace(std::move(*made));
  }
  const std::string hex = digest->finish_hex();
  // Flushed before the rename, so that the final name does not stand for data still unwritten.
  // errno is kept at once because close() may change it.
  const bool flushed = ::fsync(temp->first.get()) == 0;
  const int flush_errno = errno;
  const int closed = temp->first.close();
  auto drop = [&] {
    std::error_code ec;
    std::filesystem::remove(temp->second, ec);
  };
  // The digests are compared as text, so the expected one must use the same letter case as
  // finish_hex().
  if (received != file.size || hex != file.sha256) {
    drop();
    return Error::message("download.not_expected", {{"file", std::string(file.name)}, {"digest", hex}});
  }
  if (!flushed || closed != 0) {
    drop();
    return Error::os(!flushed ? flush_errno : closed, temp->second.string());
  }
  // Replaces an older file of that name in one step; readers see either the old file or the
  // complete new one.
  if (::rename(temp->second.c_str(), target.c_str()) != 0) {
    const int e = errno;
    drop();
    return Error::os(e, target.string());
  }
  return {};
}

}  // namespace

Result<std::string> model_hub_origin() {
  std::string value;
  {
    // The value is copied while the lock is held, since a change to the environment could
    // invalidate getenv's pointer.
    std::lock_guard hold(environment_lock());
    if (const char* set = std::getenv("QUENDRAL_MODEL_HUB"); set != nullptr) value = set;
  }
  if (value.empty()) return std::string(kPublicHub);
  while (value.ends_with('/')) value.pop_back();
  const bool https = value.starts_with("https://") && value.size() > 8;
  const bool local_http = value.starts_with("http://") && loopback_host(host_of(value));
  if (!https && !local_http) return Error::message("download.bad_hub", {{"origin", value}});
  return value;
}

Error download_error(std::string_view host, std::string_view why) {
  return Error::message("download.failed", {{"host", std::string(host)}, {"why", std::string(why)}});
}

Status download_model_files(const std::filesystem::path& folder, std::span<const ModelFile> files,
                            DownloadProgress& progress) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  std::uint64_t total = 0;
  // Counts files already present as well; the loop adds them to `done` when it skips them, so both
  // figures meet at the end.
  for (const ModelFile& f : files) total += f.size;
  progress.total = total;
  progress.done = 0;
  remove_stale_parts(folder);
  std::optional<CurlLibrary> library;
  std::string origin;
  for (const ModelFile& file : files) {
    const std::filesystem::path target = folder / std::string(file.name);
    struct stat st{};
    // The size alone decides that a file is present; its digest is not computed again. A file of
    // another size is fetched anew and replaced.
    if (::stat(target.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == file.size) {
      progress.done += file.size;
      continue;
    }
    // Set up at the first file that needs fetching. With all files present, neither a bad hub
    // setting nor a missing libcurl is an error.
    if (!library) {
      auto hub = model_hub_origin();
      if (!hub) return hub.error();
      origin = *hub;
      library.emplace();
    }
    if (library->table() == nullptr) return Error::message("http.no_library");
    // The first failure ends the run. Files finished before it stay and are skipped by the next
    // call.
    if (Status one = download_one(*library->table(), origin, file, target, progress); !one) return one;
  }
  return {};
}

}  // namespace quendral
