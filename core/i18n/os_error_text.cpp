/*
 * Sorts errno values into a smaller set of catalog keys, with the system's own description for the
 * rest. os_error_key makes the choice for both other functions: os_error_text translates at once,
 * while os_error_message keeps the key for later rendering.
 */
#include "core/i18n/os_error_text.h"

#include <cerrno>
#include <cstring>

#include "core/i18n/tr.h"

namespace quendral {

std::optional<std::string_view> os_error_key(int errno_value) {
  switch (errno_value) {
    case ENOENT: return "oserr.not_found";
    // Different causes share a key where one text serves both.
    case EPERM:
    case EACCES: return "oserr.permission";
    case ECONNREFUSED: return "oserr.refused";
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ESTALE: return "oserr.network";
    case EEXIST: return "oserr.exists";
    case ENOTDIR: return "oserr.not_folder";
    case EISDIR: return "oserr.is_folder";
    case ENOTEMPTY: return "oserr.not_empty";
    case EROFS: return "oserr.read_only";
    case ETIMEDOUT: return "oserr.timed_out";
    case ENOSPC:
    case EDQUOT: return "oserr.full";
    case EFBIG: return "oserr.too_large";
    case EBUSY:
    case ETXTBSY: return "oserr.busy";
    case EXDEV: return "oserr.other_disk";
    case ENAMETOOLONG: return "oserr.too_long";
    case ELOOP: return "oserr.link_loop";
    case EIO: return "oserr.io";
    default: return std::nullopt;
  }
}

Message os_error_message(int errno_value) {
  if (std::optional<std::string_view> key = os_error_key(errno_value)) return Message(std::string(*key));
  // as_is marks finished text, which rendering does not look up in the catalog.
  return Message::as_is(std::strerror(errno_value));
}

std::string os_error_text(int errno_value) {
  if (std::optional<std::string_view> key = os_error_key(errno_value)) return tr(*key);
  // Copied into the returned string, since a later strerror call may overwrite its buffer.
  return std::strerror(errno_value);
}

}  // namespace quendral
