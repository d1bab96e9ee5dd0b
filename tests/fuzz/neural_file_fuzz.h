#pragma once
// The fuzz input as a file in a private folder, for the model readers that
// read files: written once per input under the name given.

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_folder.h"

inline std::string neural_fuzz_file(const std::uint8_t* data, std::size_t size, const char* name) {
  const std::string path = (fuzz_folder("neural-facts") / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}
