#pragma once
// PCRE2 (8-bit code units), opened the first time a pattern is compiled
// rather than with the program. Include this only where PCRE2 is called:
// it brings PCRE2's own header, whose types the function table takes.

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include "core/base/result.h"

namespace quendral {

#define QUENDRAL_PCRE2_FUNCTIONS(X)      \
  X(pcre2_compile_8)                     \
  X(pcre2_code_free_8)                   \
  X(pcre2_match_data_create_from_pattern_8) \
  X(pcre2_match_data_free_8)             \
  X(pcre2_match_8)                       \
  X(pcre2_get_ovector_pointer_8)         \
  X(pcre2_substitute_8)                  \
  X(pcre2_compile_context_create_8)      \
  X(pcre2_compile_context_free_8)        \
  X(pcre2_set_newline_8)                 \
  X(pcre2_match_context_create_8)        \
  X(pcre2_match_context_free_8)          \
  X(pcre2_set_match_limit_8)             \
  X(pcre2_set_depth_limit_8)             \
  X(pcre2_jit_compile_8)                 \
  X(pcre2_pattern_info_8)                \
  X(pcre2_get_error_message_8)           \
  X(pcre2_substring_number_from_name_8)

// The library's functions under their own names.
struct Pcre2Library {
#define QUENDRAL_PCRE2_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_PCRE2_FUNCTIONS(QUENDRAL_PCRE2_MEMBER)
#undef QUENDRAL_PCRE2_MEMBER
};

inline constexpr const char kPcre2LibraryFile[] = "libpcre2-8.so.0";

// PCRE2's functions, loaded from kPcre2LibraryFile on the first call from
// any thread; the library then stays loaded. When it cannot be found, every
// call returns the same error ("archive.codec_missing" naming the file).
Result<const Pcre2Library*> pcre2_library();

}  // namespace quendral
