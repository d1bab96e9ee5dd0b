#pragma once
// The six states of an entry in a folder compare. The numbers are fixed:
// the summary, the panels' marks and the marking of differences go by them.

#include <cstddef>
#include <cstdint>

namespace quendral {

enum class FolderEntryState : std::uint8_t {
  OnlyLeft = 0,
  OnlyRight = 1,
  NewerLeft = 2,
  NewerRight = 3,
  Different = 4,
  Same = 5,
};
inline constexpr std::size_t kFolderEntryStates = 6;

}  // namespace quendral
