/*
 * Picks the operating system's EINTR out of all other read failures.
 */
#include "core/extract/byte_reader.h"

#include <cerrno>

namespace quendral {

bool is_interrupted(const Error& error) {
  return error.kind() == ErrorKind::Io && error.io_kind() == IoKind::Os && error.os_code() == EINTR;
}

}  // namespace quendral
