/*
 * Puts a path before a text unless the text already opens with it.
 */
#include "core/i18n/said_of_path.h"

namespace quendral {

std::string said_of_path(const std::string& path, std::string text) {
  // The separator test keeps "/a/b" from matching "/a/bc: Not found".
  const bool named = text.compare(0, path.size(), path) == 0 &&
                     (text.compare(path.size(), 2, ": ") == 0 || text.compare(path.size(), 1, " ") == 0);
  return named ? text : path + ": " + text;
}

}  // namespace quendral
