/*
 * Fills the table of libcrypto functions by name and keeps one result for the whole process,
 * success or failure alike. A table is handed out only when every listed function was found.
 */
#include "core/platform/loaded_crypto.h"

#include <dlfcn.h>

#include "core/platform/shared_library.h"

namespace quendral {
namespace {

Error unavailable(const char* detail) {
  return Error::io(IoKind::Other)
      .with_cause(Error::message("crypto_library.unavailable",
                                 {{"detail", detail != nullptr ? detail : "unknown error"}}));
}

}  // namespace

Result<CryptoLibrary> load_crypto_library(const char* file) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return unavailable(dlerror());
  CryptoLibrary f;
  // The first missing function ends the lookup; dlerror() then names it.
#define QUENDRAL_CRYPTO_FIND(name) find_library_function(library, #name, f.name) &&
  // Expands to one && chain over the list, closed by `true`, so nothing after a failed lookup
  // runs.
  const bool all = QUENDRAL_CRYPTO_FUNCTIONS(QUENDRAL_CRYPTO_FIND) true;
#undef QUENDRAL_CRYPTO_FIND
  if (!all) {
    // Built before dlclose(), which may itself change what dlerror() reports.
    Error e = unavailable(dlerror());
    dlclose(library);
    return e;
  }
  return f;
}

Result<const CryptoLibrary*> crypto_library() {
  static const Result<CryptoLibrary> loaded = load_crypto_library(kCryptoLibraryFile);
  if (!loaded) return loaded.error();
  return &*loaded;
}

}  // namespace quendral
