/*
 * Decides where the name index lists the members of archives. A zone holds a copy of the settings
 * and the text roots worked out at that moment, so changed settings need a new zone. A null zone
 * means archives stay closed. A walk asks once for its name root, which climbs to the text root,
 * and from then on hands each folder its parent's answer, so that no path is climbed again.
 */
#include "core/index/archive_zone.h"

#include "core/index/folder_rules.h"
#include "core/index/path_components.h"
#include "core/platform/program_folders.h"

namespace quendral {

std::vector<std::string> archive_zone_text_roots(const SearchConfig& config) {
  if (!config.text_roots.empty()) return config.text_roots;
  if (auto home = home_dir()) return {home->string()};
  return {};
}

std::shared_ptr<const ArchiveZone> archive_zone_of(const SearchConfig& config) {
  if (!config.archives) return nullptr;
  return std::make_shared<const ArchiveZone>(ArchiveZone{config, archive_zone_text_roots(config)});
}

bool archive_zone_for_root(const ArchiveZone* zone, std::string_view root) {
  if (zone == nullptr) return false;
  if (zone->config.archives_everywhere) return true;
  // One accepting text root is enough. With text roots "/a" and "/a/.b", the root "/a/.b/c" is
  // turned away on the climb to "/a" by the hidden ".b", but can still be accepted through
  // "/a/.b", since the skip rules are not applied to a text root itself.
  for (const auto& text_root : zone->text_roots) {
    if (!path_lies_in(root, text_root)) continue;
    // From the name root up to the text root, the text root included.
    std::string folder = path_comparison_key(root);
    bool turned_away = false;
    for (;;) {
      const bool at_text_root = same_path(folder, text_root);
      if (is_build_or_cache_folder(folder) || (!at_text_root && is_skipped_folder(folder, zone->config))) {
        turned_away = true;
        break;
      }
      if (at_text_root) break;
      const std::size_t slash = folder.find_last_of('/');
      if (slash == std::string::npos || folder == "/") {
        turned_away = true;  // not reached; cannot happen for a root inside the text root
        break;
      }
      // "/srv" has its only slash at 0 and is cut to "/", not to an empty string.
      folder.resize(slash == 0 ? 1 : slash);
    }
    if (!turned_away) return true;
  }
  return false;
}

bool archive_zone_for_folder(const ArchiveZone* zone, std::string_view folder, bool parent_answer) {
  if (zone == nullptr) return false;
  if (zone->config.archives_everywhere) return true;
  for (const auto& text_root : zone->text_roots)
    if (same_path(folder, text_root)) return !is_build_or_cache_folder(folder);
  // Asked before the rules below, which look for marker files on disk.
  if (!parent_answer) return false;
  return !is_skipped_folder(folder, zone->config) && !is_build_or_cache_folder(folder);
}

}  // namespace quendral
