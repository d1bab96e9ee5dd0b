#pragma once
// A configuration problem as the user reads it, for comparing in tests.

#include <cstdint>
#include <ostream>
#include <string>

#include "core/config/config.h"
#include "core/i18n/render.h"

namespace quendral::testing {

struct ShownProblem {
  std::string message;
  std::uint64_t line = 0;
  bool operator==(const ShownProblem&) const = default;
};

inline ShownProblem shown(const ConfigProblem& p) { return {render(p.message), p.line}; }

inline std::ostream& operator<<(std::ostream& out, const ShownProblem& p) { return out << p.line << ": " << p.message; }

}  // namespace quendral::testing
