#pragma once
// The helper's opening of search.db: a store locked by another process is
// tried again every 2 seconds for up to 30; a store that cannot be used is
// logged once and its reason given for the status ("the search store: …"),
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

// The opened store, or none after giving up and why.
struct OpenedStore {
  std::shared_ptr<SearchStore> store;
  std::optional<std::string> problem;  // "the search store: …"
};
OpenedStore open_search_store(const std::filesystem::path& cache_folder, const ErrorText& text,
                              StoreRetries retries = {});

}  // namespace quendral::helper
