#pragma once
// Where the name index lists the members of archives: with looking inside
// archives on, in the folders whose text the indexer reads (or everywhere
// with `archives_everywhere`), never in build output or tool caches.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/search_config.h"

namespace quendral {

struct ArchiveZone {
  SearchConfig config;
  std::vector<std::string> text_roots;  // `text_roots`, or the home folder when that list is empty
};

// The text roots as the zone takes them, worked out now.
std::vector<std::string> archive_zone_text_roots(const SearchConfig& config);

// The zone of `config`, its text roots worked out now; none while
// `archives` is off.
std::shared_ptr<const ArchiveZone> archive_zone_of(const SearchConfig& config);

// Whether archives directly in a name root get their members listed: the
// root lies in a text root and no folder from it up to that text root is
// one the folder rules turn away.
bool archive_zone_for_root(const ArchiveZone* zone, std::string_view root);

// The same for a folder below, from its parent's answer.
bool archive_zone_for_folder(const ArchiveZone* zone, std::string_view folder, bool parent_answer);

}  // namespace quendral
