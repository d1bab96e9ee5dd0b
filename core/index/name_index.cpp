#include "core/index/name_index.h"

#include <bit>

namespace quendral {

std::uint64_t name_path_hash(std::optional<std::uint64_t> parent_hash, std::string_view name) {
  constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull;
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t h = parent_hash ? (*parent_hash ^ kBasis) : kBasis;
  for (unsigned char byte : name) {
    h ^= byte;
    h *= kPrime;
  }
  return std::rotl(h, 5) ^ static_cast<std::uint64_t>(name.size());
}

}  // namespace quendral
