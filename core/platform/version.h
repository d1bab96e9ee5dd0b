#pragma once
// The version of this program, as --version prints it and as state.json
// records it in `seen_version`.

#include <string_view>

namespace quendral {

inline constexpr std::string_view kProgramVersion = "2.34.0";

}  // namespace quendral
