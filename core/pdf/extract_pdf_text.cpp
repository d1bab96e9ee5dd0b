/*
 * Carries one extraction to a worker thread and back. A Work record on the caller's stack takes
 * the bytes, the deadline and the callback over and brings the result back; the caller joins the
 * thread before returning, so the record and the callback outlive their use. The path entry adds a
 * size check and then goes through the bytes entry.
 */
#include "core/pdf/extract_pdf_text.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "core/pdf/run_pdf_extraction.h"
#include "core/platform/regular_file.h"

namespace quendral::pdf {
namespace {

constexpr std::size_t kWorkerStack = 16 * 1024 * 1024;
constexpr auto kBudget = std::chrono::seconds(3);

struct Work {
  std::string bytes;
  PdfDeadline deadline;
  const TextPieceFn* on_text = nullptr;
  bool result = false;
};

void* worker(void* argument) {
  auto* work = static_cast<Work*>(argument);
  pthread_setname_np(pthread_self(), "pdf");
  // An exception leaving a thread function would end the whole process. The callback runs on this
  // thread too, so what it throws is also caught here.
  try {
    work->result = run_pdf_extraction(std::move(work->bytes), work->deadline, *work->on_text);
  } catch (...) {
    // An abandoned load, exhausted memory or anything else: no result.
    work->result = false;
  }
  return nullptr;
}

// Up to `limit` + 1 bytes of the file; none when it cannot be read.
std::optional<std::string> read_limited(const std::filesystem::path& path, std::uint64_t limit) {
  const OwnedFd file = open_regular_fd(path.string());
  if (!file.is_open()) return std::nullopt;
  const int fd = file.get();
  std::string bytes;
  // One byte past the limit is enough to show that a file is too long: with a limit of 100, 101
  // bytes are read and the caller refuses them. At the largest value the addition would wrap to 0.
  const std::uint64_t most = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  char chunk[65536];
  while (bytes.size() < most) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, most - bytes.size()));
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

bool extract_pdf_text_from_bytes(std::string bytes, const TextPieceFn& on_text) {
  if (bytes.size() < 5 || std::string_view(bytes).substr(0, 1024).find("%PDF-") == std::string_view::npos) return false;
  // The budget runs from here, so starting the thread counts towards it.
  Work work{std::move(bytes), std::chrono::steady_clock::now() + kBudget, &on_text, false};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, worker, &work);
  pthread_attr_destroy(&attributes);
  if (started != 0) return false;
  pthread_join(thread, nullptr);
  return work.result;
}

bool extract_pdf_text(const std::filesystem::path& path, std::uint64_t file_limit, const TextPieceFn& on_text) {
  std::optional<std::string> bytes = read_limited(path, file_limit);
  if (!bytes || bytes->size() > file_limit) return false;
  return extract_pdf_text_from_bytes(std::move(*bytes), on_text);
}

}  // namespace quendral::pdf
