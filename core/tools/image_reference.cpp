/*
 * Cuts a reference at its first "@"; the result is a view into the caller's text and must not
 * outlive it.
 */
#include "core/tools/image_reference.h"

namespace quendral {

std::string_view image_ref_without_digest(std::string_view reference) {
  return reference.substr(0, reference.find('@'));
}

}  // namespace quendral
