#pragma once
// The first two steps of a full indexing pass. Roots: each configured folder
// is reachable (walked, its rows moved under it when its root row says they
// were stored elsewhere) or withheld (an unplugged disk, an emptied mount
// point: its rows kept and hidden). Tool marks: the kinds of files that only
// an outside program reads, and whether that program is here now; a kind
// that becomes readable sends its files back to reading.

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

struct RootRow {
  std::optional<std::string> volume;
  std::optional<std::string> inside;
  std::string at;
  bool operator==(const RootRow&) const = default;
};

// Every row of `roots` by its path.
Result<std::map<std::string, RootRow>> list_roots(SearchStore& store);

struct SettledRoots {
  std::vector<std::string> reachable;  // stored texts
  std::vector<std::string> withheld;   // the `at` of stored rows not reachable now
};

// A folder is reachable when it is a folder whose listing gives an entry,
// or whose listing fails once opened; an empty or unlistable one is not.
bool root_is_reachable(const std::string& path);

// The roots step: writes each reachable root's row, moving its rows first
// when they were stored under another folder.
Result<SettledRoots> settle_roots(SearchStore& store, const std::vector<std::string>& configured);

// The helper's readiness of the document server (the server's own usable
// flag, tika_server.h) and of the e-book converter (core/tools/ebook_converter.h):
// each only ever raised.
std::atomic<bool>& document_server_can_run();
std::atomic<bool>& ebook_converter_can_run();

struct ToolKinds {
  std::vector<std::string> readable;  // kinds readable now
  std::vector<std::string> known;     // kinds that need a tool, always
  std::vector<std::string> tika;      // handed to the "readers.tika" mark
  std::vector<std::string> ebooks;    // handed to the "readers.ebooks" mark
};

// Looks the programs up on PATH (once per pass).
ToolKinds tool_kinds(bool document_server, bool ebook_converter);

// The tool-marks step.
Status apply_tool_marks(SearchStore& store, const std::vector<std::string>& readable,
                        const std::vector<std::string>& known);

}  // namespace quendral
