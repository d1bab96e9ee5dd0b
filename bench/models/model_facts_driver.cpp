// The facts of a language-model file as Properties gives them, as a command
// of its own for bench/model_facts.sh.
//
//   quendral_model_facts_driver FILE           a GGUF file's header read once
//   quendral_model_facts_driver FILE REPEATS   the whole facts, warm: one
//       untimed call, then REPEATS timed ones; prints the milliseconds a
//       call takes and the bytes one call read (rchar of /proc/self/io)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/models/gguf_facts.h"
#include "core/models/memory_fit.h"
#include "core/models/model_file_facts.h"

namespace {

unsigned long long bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  unsigned long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc < 2) {
    std::fputs("usage: quendral_model_facts_driver FILE [REPEATS]\n", stderr);
    return 2;
  }
  const std::filesystem::path path = argv[1];
  if (argc == 2) {
    std::error_code ec;
    return read_gguf_facts(path.string(), std::filesystem::file_size(path, ec)) ? 0 : 1;
  }
  const int repeats = std::atoi(argv[2]);
  (void)machine_memory();
  if (!local_model_facts(path)) return 1;
  const unsigned long long before = bytes_read_so_far();
  (void)local_model_facts(path);
  const unsigned long long one_call = bytes_read_so_far() - before;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) (void)local_model_facts(path);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %llu\n", took.count() / repeats, one_call);
  return 0;
}
