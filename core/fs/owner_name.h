#pragma once
// The name shown for a file's owner or group.

#include <cstdint>
#include <string>

namespace quendral {

// The entry's name when the user or group database lookup succeeded
// (`lookup_result` 0) and found one; its bytes as UTF-8 with bad sequences
// replaced. Otherwise the id in decimal.
std::string name_or_number(int lookup_result, bool found, const char* name, std::uint32_t id);

// name_or_number over getpwuid_r and getgrgid_r.
std::string owner_name(std::uint32_t uid);
std::string group_name(std::uint32_t gid);

}  // namespace quendral
