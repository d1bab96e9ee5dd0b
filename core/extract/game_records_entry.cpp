// Games files are indexed as one summary line per game (players, event,
// site, date, opening, result), which is what a search finds them by.

#include "core/chess/game_summary.h"
#include "core/extract/extractor_entries.h"

namespace quendral {

EntryText extract_game_records(const std::string& path, std::uint64_t) {
  return chess::game_file_summary_text(path);
}

}  // namespace quendral
