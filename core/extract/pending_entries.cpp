// The entries whose readers are not in the program yet (outside programs,
// the document server, dBASE tables, the game-record readers): they give no
// text, so these files are neither read as plain text nor fail.

#include "core/extract/extractor_entries.h"

namespace quendral {

EntryText extract_game_records(const std::string&, std::uint64_t) { return std::nullopt; }
EntryText extract_nothing(const std::string&, std::uint64_t) { return std::nullopt; }
EntryText extract_via_libreoffice(const std::string&, std::uint64_t) { return std::nullopt; }
EntryText extract_via_calibre(const std::string&, std::uint64_t) { return std::nullopt; }
EntryText extract_postscript(const std::string&, std::uint64_t) { return std::nullopt; }
EntryText extract_picture_text(const std::string&, std::uint64_t) { return std::nullopt; }
EntryText extract_via_tika(const std::string&, std::uint64_t) { return std::nullopt; }
EntryText extract_dbase_table(const std::string&, std::uint64_t) { return std::nullopt; }

}  // namespace quendral
