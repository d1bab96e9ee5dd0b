#pragma once
// The indexer thread of the search helper and its full pass. A full pass, at
// start and then 600 seconds after the last one (at once on a request to
// index now or after forgetting): roots, tool marks, settings echoes, the
// walk, the rows the walk did not see, reconcile, settled marks, reading,
// repository history, hashes and orphan vectors. Between passes the thread
// ticks every 200 ms: watched changes are applied a little over 2 s after
// they arrive, skipped folders re-checked at most once a minute.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/channel.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/indexer/text_index_walk.h"
#include "core/platform/folder_watch.h"
#include "core/store/long_files_cost.h"
#include "core/store/search_store.h"
#include "core/store/whole_files_trim.h"

namespace quendral {

// The outcome of a pass, a batch of changes or a meaning slice: `more` when
// the meaning pass stopped with work left.
struct PassOutcome {
  bool more = false;
};

// The reading tools' kinds the echoes need: the document server's and the
// e-book converter's extensions (empty while they cannot run).
struct EchoLists {
  std::vector<std::string> tika;
  std::vector<std::string> ebooks;
};

// Brings the store in line with the readers and the settings, one echo
// after another in their fixed order; the first failure ends the sequence
// and the later echoes wait for the next pass.
Status run_settings_echoes(SearchStore& store, const SearchConfig& config, const EchoLists& lists);

// One full pass.
Result<PassOutcome> run_index_pass(SearchStore& store, const SearchConfig& config, const StopFlag& leave);

// The thread body: passes and ticks until `leave` is set.
void run_indexer(std::shared_ptr<SearchStore> store, SearchConfig config, StopFlag leave,
                 Receiver<ChangedPaths> changes, PassErrorText error_text);

// The extension of the path's last component, ASCII-lower-cased; "" for a
// name ending in "."; none for a name without one (or only a leading one),
// "..", or one that is not UTF-8.
std::optional<std::string> lowercase_extension(std::string_view path);

// The files no document reader takes: they are read as plain text.
bool read_as_plain_text(std::string_view path);
// The stored text of a file no longer read whole, rebuilt up to 4 MiB.
std::string capped_stored_text(std::string_view path, std::string_view text);

}  // namespace quendral
