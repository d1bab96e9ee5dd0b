/*
 * Drops the remembered folders, signals work to stop, then empties the content tables and clears
 * the sign index.
 */
#include "core/store/forget_everything.h"

#include <mutex>

#include "core/store/sign_index.h"

namespace quendral {

Status forget_everything(SearchStore& store) {
  {
    std::lock_guard lock(store.folders_lock);
    store.folders.reset();
  }
  // Set before waiting for the store, so work that holds it can already see the request.
  store.stop_work = true;
  auto connection = lock_store(store);
  Status emptied = connection->exec(
      "DELETE FROM text; DELETE FROM files; DELETE FROM skipped; DELETE FROM hashes; DELETE FROM chunks; "
      "DELETE FROM positions; DELETE FROM errors; DELETE FROM slow; VACUUM; PRAGMA wal_checkpoint(TRUNCATE);");
  submit_sign_index_change(store.vectors, SignIndexChange::Clear);
  return emptied;
}

}  // namespace quendral
