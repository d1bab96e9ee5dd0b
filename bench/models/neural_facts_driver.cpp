// The facts of a neural-network model file as Properties gives them, as a
// command of its own for bench/neural_facts.sh.
//
//   quendral_neural_facts_driver FILE REPEATS   one untimed call, then
//       REPEATS timed ones; prints the milliseconds a call takes, the bytes
//       one call read (rchar of /proc/self/io) and its nodes

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/models/neural_model_facts.h"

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
  if (argc < 3) {
    std::fputs("usage: quendral_neural_facts_driver FILE REPEATS\n", stderr);
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const int repeats = std::atoi(argv[2]);
  const std::optional<NeuralFacts> first = read_neural_model_facts(path);
  if (!first) return 1;
  // The read of /proc/self/io itself counts too: measured once and taken off.
  const unsigned long long idle_start = bytes_read_so_far();
  const unsigned long long idle = bytes_read_so_far() - idle_start;
  const unsigned long long before = bytes_read_so_far();
  (void)read_neural_model_facts(path);
  const unsigned long long one_call = bytes_read_so_far() - before - idle;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) (void)read_neural_model_facts(path);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %llu %llu\n", took.count() / repeats, one_call,
              static_cast<unsigned long long>(first->nodes.value_or(0)));
  return 0;
}
