#pragma once
// PCRE2, the regular expressions that match algorithm names, loaded the
// first time a bill is rated rather than with the program. Include this
// only where names are matched: it brings in PCRE2's header.

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

namespace quendral::bom {

#define QUENDRAL_PCRE2_FUNCTIONS(X)      \
  X(pcre2_compile_8)                     \
  X(pcre2_match_data_create_from_pattern_8) \
  X(pcre2_match_8)                       \
  X(pcre2_get_ovector_pointer_8)         \
  X(pcre2_match_data_free_8)

// The library's functions under their own names.
struct Pcre2Library {
#define QUENDRAL_PCRE2_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_PCRE2_FUNCTIONS(QUENDRAL_PCRE2_MEMBER)
#undef QUENDRAL_PCRE2_MEMBER
};

inline constexpr const char* kPcre2LibraryFile = "libpcre2-8.so.0";

// The library, loaded once per process on first use; nothing when it cannot
// be loaded.
const Pcre2Library* pcre2_library();

}  // namespace quendral::bom
