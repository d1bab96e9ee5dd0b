/*
 * Hands out the archive defaults, taken from the struct's own initialisers.
 */
#include "core/config/archive_config.h"

namespace quendral {

ArchiveConfig default_archive_config() { return ArchiveConfig{}; }

}  // namespace quendral
