#pragma once
// The thread body behind F3 on a search store (search.db, or a copy of it):
// it reads the store's figures (queries over the whole store, never on the
// run loop), renders the report and writes it into the "peek" work folder.
// Its one event names the file to view: the report, or the file itself when
// it is no search store after all (any other SQLite database).

#include <filesystem>
#include <optional>

#include "core/base/channel.h"
#include "core/base/result.h"
#include "core/index/index_file_report.h"

namespace quendral {

struct StoreReportMade {
  std::optional<std::filesystem::path> view;  // none: `error` says why nothing can be shown
  std::optional<Error> error;
};
inline bool is_final_event(const StoreReportMade&) { return true; }

void store_report_job(Sender<StoreReportMade> sender, std::filesystem::path store, DiskReportWays ways);

}  // namespace quendral
