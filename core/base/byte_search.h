#pragma once
// Finding a run of bytes in a longer one: the first place where `needle`
// stands in `hay`, as std::string_view::find gives it, but quick over many
// megabytes (the name index's names, searched for every typed name). Where
// the processor has 16-byte vectors it looks at sixteen places at once,
// comparing the needle's first and last bytes and only then the rest.

#include <cstddef>
#include <string_view>

namespace quendral {

// The offset of the first `needle` in `hay`; npos when there is none. An
// empty needle stands at 0.
std::size_t find_bytes(std::string_view hay, std::string_view needle);

}  // namespace quendral
