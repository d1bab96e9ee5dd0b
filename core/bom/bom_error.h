#pragma once
// Why a bill of materials cannot be shown, and the words for it.

#include <cstdint>
#include <string>

#include <optional>

#include "core/base/error.h"

namespace quendral::bom {

struct BomError {
  enum class Kind : std::uint8_t { NotCycloneDx, InvalidJson, InvalidXml, UnsafeXml, TooLarge, Io };
  Kind kind = Kind::NotCycloneDx;
  std::uint64_t line = 0;   // InvalidJson, InvalidXml
  std::string message;      // InvalidJson, InvalidXml: the reader's words
  std::uint64_t size = 0;   // TooLarge
  std::optional<Error> io;  // Io: what the system said
};

// The status-line message of the error (Io: the system's own words).
Message bom_error_message(const BomError& error);

}  // namespace quendral::bom
