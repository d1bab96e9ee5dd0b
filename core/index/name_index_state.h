#pragma once
// How far the running name index has come; its position is also how the
// helper's status may carry it.

#include <cstdint>

namespace quendral {

enum class NameIndexState : std::uint8_t {
  stale = 0,     // the saved index answers while the first build runs
  building = 1,  // nothing usable was saved; the first build runs
  ready = 2,     // a build has finished in this process
};

}  // namespace quendral
