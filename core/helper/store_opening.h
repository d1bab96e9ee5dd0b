#pragma once
// The helper's opening of search.db: a store locked by another process is
// tried again every 2 seconds for up to 30; a store that cannot be used is
// logged once and its reason kept for the status ("the search store: …"),
// and the helper then runs without one.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral::helper {

// Turns an error into the English text of the log. The helper's entry
// passes the catalog's renderer.
using ErrorText = std::function<std::string(const Error&)>;

struct StoreRetries {
  std::chrono::milliseconds give_up{30000};
  std::chrono::milliseconds every{2000};
};

// The opened store, or none after giving up.
std::shared_ptr<SearchStore> open_search_store(const std::filesystem::path& cache_folder, const ErrorText& text,
                                               StoreRetries retries = {});

// Why the store could not be opened, for the status reply; none while it
// opened (or was never asked for).
std::optional<std::string> store_problem();
void set_store_problem(std::optional<std::string> problem);

}  // namespace quendral::helper
