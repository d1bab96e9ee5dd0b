#include "core/helper/store_opening.h"

#include <thread>

#include "core/platform/helper_log.h"
#include "core/store/open_store.h"

namespace quendral::helper {
OpenedStore open_search_store(const std::filesystem::path& cache_folder, const ErrorText& text,
                                               StoreRetries retries) {
  const auto first = std::chrono::steady_clock::now();
  for (;;) {
    auto opened = open_store(cache_folder / "search.db");
    if (opened) return OpenedStore{std::move(*opened), std::nullopt};
    const std::string why = text(opened.error());
    if (why.find("locked") != std::string::npos && std::chrono::steady_clock::now() - first < retries.give_up) {
      std::this_thread::sleep_for(retries.every);
      continue;
    }
    log_line("search inside files is off: the search store: " + why);
    return OpenedStore{nullptr, "the search store: " + why};
  }
}

}  // namespace quendral::helper
