#pragma once
// expat, the XML reader, loaded the first time an XML answer is read rather
// than with the program. Include this only in the sources that read XML: it
// brings in expat's header, whose types the function table takes.

#include <expat.h>

#include "core/base/result.h"

namespace quendral {

#define QUENDRAL_EXPAT_FUNCTIONS(X) \
  X(XML_ParserCreate)               \
  X(XML_ParserFree)                 \
  X(XML_SetUserData)                \
  X(XML_SetElementHandler)          \
  X(XML_SetCharacterDataHandler)    \
  X(XML_Parse)                      \
  X(XML_StopParser)

// The library's functions under their own names: `lib.XML_Parse(parser, …)`.
struct ExpatLibrary {
#define QUENDRAL_EXPAT_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_EXPAT_FUNCTIONS(QUENDRAL_EXPAT_MEMBER)
#undef QUENDRAL_EXPAT_MEMBER
};

inline constexpr const char* kExpatLibraryFile = "libexpat.so.1";

// The library, loaded once per process on first use; nothing when it cannot
// be loaded.
const ExpatLibrary* expat_library();

}  // namespace quendral
