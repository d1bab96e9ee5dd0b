/*
 * Cuts at the last dot: "a.tar.gz" gives "a.tar", while ".profile" and "notes" stay whole.
 */
#include "core/tools/copy_stem.h"

namespace quendral {

std::string copy_stem(const std::filesystem::path& file) {
  const std::string name = file.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace quendral
