#pragma once
// The fuzz input as a file in a private folder, for the model readers that
// read files: written once per input under the name given.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

inline std::string neural_fuzz_file(const std::uint8_t* data, std::size_t size, const char* name) {
  static const std::string folder = [] {
    static char tmpl[] = "/tmp/neural-facts-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    return std::string(tmpl);
  }();
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}
