#include "core/helper/store_opening.h"

#include <thread>

#include "core/platform/helper_log.h"
#include "core/store/open_store.h"

namespace quendral::helper {
namespace {

// Another process holds the file: SQLite's own words ("database is
// locked", "database table is locked") in a "store.database" error, never
// the text a catalog makes of it.
bool store_is_locked(const Error& error) {
  for (const Error* at = &error; at != nullptr; at = at->cause()) {
    if (at->msg().key != "store.database") continue;
    const std::string* detail = at->msg().arg("detail");
    if (detail && detail->find("locked") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

OpenedStore open_search_store(const std::filesystem::path& cache_folder, const ErrorText& text,
                                               StoreRetries retries) {
  const auto first = std::chrono::steady_clock::now();
  for (;;) {
    auto opened = open_store(cache_folder / "search.db");
    if (opened) return OpenedStore{std::move(*opened), std::nullopt};
    if (store_is_locked(opened.error()) && std::chrono::steady_clock::now() - first < retries.give_up) {
      std::this_thread::sleep_for(retries.every);
      continue;
    }
    const std::string why = text(opened.error());
    log_line("search inside files is off: the search store: " + why);
    return OpenedStore{nullptr, "the search store: " + why};
  }
}

}  // namespace quendral::helper
