#include "core/text/icu_libraries.h"

#include <dlfcn.h>
#include <unicode/uconfig.h>
#include <unicode/uvernum.h>

#include <string>

namespace quendral {
namespace {

#define QUENDRAL_ICU_TEXT(x) #x
#define QUENDRAL_ICU_NAME(x) QUENDRAL_ICU_TEXT(x)

// The libraries' exported names carry the version the headers were made for
// ("u_strToUpper_72"), unless ICU was built without renaming.
#if defined(U_DISABLE_RENAMING) && U_DISABLE_RENAMING
constexpr const char* kVersionSuffix = "";
#else
constexpr const char* kVersionSuffix = QUENDRAL_ICU_NAME(U_ICU_VERSION_SUFFIX);
#endif

void* open_library(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }

void* library_handle(IcuLibrary library) {
  // Each handle is opened once; a failed open is not retried.
  switch (library) {
    case IcuLibrary::common: {
      static void* const handle = open_library("libicuuc.so." QUENDRAL_ICU_NAME(U_ICU_VERSION_MAJOR_NUM));
      return handle;
    }
    case IcuLibrary::collation: {
      static void* const handle = open_library("libicui18n.so." QUENDRAL_ICU_NAME(U_ICU_VERSION_MAJOR_NUM));
      return handle;
    }
  }
  return nullptr;
}

}  // namespace

void* icu_symbol(IcuLibrary library, const char* name) {
  void* handle = library_handle(library);
  if (handle == nullptr) return nullptr;
  const std::string versioned = std::string(name) + kVersionSuffix;
  return dlsym(handle, versioned.c_str());
}

}  // namespace quendral
