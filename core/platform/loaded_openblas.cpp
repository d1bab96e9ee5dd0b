/*
 * Opens OpenBLAS once for the process and hands out its shared function table, already set to a
 * single thread.
 */
#include "core/platform/loaded_openblas.h"

#include "core/platform/shared_library.h"

namespace quendral {

Result<const OpenBlasLibrary*> openblas_library() {
  static OpenBlasLibrary table;
  static const bool loaded = load_library_table(kOpenBlasLibraryFile, table, [](void* library, OpenBlasLibrary& t) {
    if (!find_library_function(library, "cblas_sgemm", t.cblas_sgemm) ||
        !find_library_function(library, "openblas_set_num_threads", t.openblas_set_num_threads))
      return false;
    // Set during the one-time load, so it is in force before a caller can get the table.
    t.openblas_set_num_threads(1);
    return true;
  });
  if (!loaded) return Error::io(IoKind::Other, Message("archive.codec_missing", {{"library", kOpenBlasLibraryFile}}));
  return &table;
}

}  // namespace quendral
