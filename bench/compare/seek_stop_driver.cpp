// The byte compare's search for the next differing row, stopped while it
// runs, as Esc stops it in the compare view: the program
// bench/compare_seek_stop.sh runs on two large files.
//
//   quendral_seek_stop_driver LEFT RIGHT MS
//
// Searches forward from the first row on a thread and sets the stop flag
// after MS milliseconds. Prints the MiB the search thread read after the
// stop (the kernel's count of its reads: the block it was in, of both
// files, and nothing after it) and the milliseconds from the stop to its
// answer. Exit status 1 when the search had ended before the stop or
// answered anything but "nothing found".
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/compare/byte_seek.h"

namespace {

using Clock = std::chrono::steady_clock;

// The bytes a thread of this process has read so far ("rchar").
long long bytes_read(const std::string& io_file) {
  std::ifstream io(io_file);
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LEFT RIGHT MS\n", argv[0]);
    return 2;
  }
  const quendral::SeekRequest request{argv[1], argv[2], std::filesystem::file_size(argv[1]),
                                      std::filesystem::file_size(argv[2]), 0, false};
  quendral::StopFlag stop;
  quendral::SeekAnswer answer;
  std::atomic<pid_t> tid{0};
  std::atomic<bool> ended{false};
  long long read_at_end = -1;
  std::thread search([&] {
    tid = ::gettid();
    answer = quendral::seek_byte_difference(request, stop);
    read_at_end = bytes_read("/proc/thread-self/io");
    ended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
  const long long read_at_stop = bytes_read("/proc/self/task/" + std::to_string(tid.load()) + "/io");
  const bool ran = !ended.load();
  const Clock::time_point stopped = Clock::now();
  stop.request();
  search.join();
  const double latency = std::chrono::duration<double, std::milli>(Clock::now() - stopped).count();
  std::printf("%.3f %.3f\n", static_cast<double>(read_at_end - read_at_stop) / 1048576.0, latency);
  return ran && read_at_stop >= 0 && answer.kind == quendral::SeekAnswer::Kind::NotFound ? 0 : 1;
}
