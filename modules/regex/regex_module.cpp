/*
 * Compiles patterns into RE2 objects handed out as opaque pointers, then matches or rewrites text
 * with them. A caller compiles once, uses the pointer for any number of matches and replacements,
 * and frees it last; nothing is kept between calls. Failures come back as null or 0, and replaced
 * text is a separate allocation with its own release function.
 */
#include "modules/regex/regex_module.h"

#include <re2/re2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#define QUENDRAL_REGEX_EXPORT extern "C" __attribute__((visibility("default")))

QUENDRAL_REGEX_EXPORT int quendral_regex_api_version(void) { return QUENDRAL_REGEX_API_VERSION; }

QUENDRAL_REGEX_EXPORT void* quendral_regex_compile(const char* pattern, size_t length, int flags) {
  RE2::Options options;
  if (flags & QUENDRAL_REGEX_LATIN1) options.set_encoding(RE2::Options::EncodingLatin1);
  if (flags & QUENDRAL_REGEX_CASE_INSENSITIVE) options.set_case_sensitive(false);
  if (flags & QUENDRAL_REGEX_DOT_NL) options.set_dot_nl(true);
  // RE2 otherwise logs a pattern it cannot parse; here the null result alone tells the caller.
  options.set_log_errors(false);
  auto* regex = new (std::nothrow) RE2(re2::StringPiece(pattern, length), options);
  if (regex == nullptr) return nullptr;
  // RE2's constructor does not report a bad pattern itself; ok() does, and the object still has to
  // be deleted.
  if (!regex->ok()) {
    delete regex;
    return nullptr;
  }
  return regex;
}

QUENDRAL_REGEX_EXPORT void quendral_regex_free(void* regex) { delete static_cast<RE2*>(regex); }

QUENDRAL_REGEX_EXPORT int quendral_regex_groups(const void* regex) {
  return static_cast<const RE2*>(regex)->NumberOfCapturingGroups();
}

QUENDRAL_REGEX_EXPORT int quendral_regex_match(const void* regex, const char* text, size_t size, size_t start,
                                               size_t end, int anchor, ptrdiff_t* spans, int count) {
  const RE2::Anchor how = anchor == QUENDRAL_REGEX_ANCHOR_BOTH    ? RE2::ANCHOR_BOTH
                          : anchor == QUENDRAL_REGEX_ANCHOR_START ? RE2::ANCHOR_START
                                                                  : RE2::UNANCHORED;
  // The readers ask for a few groups at most.
  re2::StringPiece groups[16];
  // Match writes count entries into groups, so a larger count is turned away before it, with spans
  // left unwritten.
  if (count > 16) return 0;
  const re2::StringPiece input(text, size);
  if (!static_cast<const RE2*>(regex)->Match(input, start, end, how, groups, count > 0 ? count : 0)) return 0;
  for (int i = 0; i < count; ++i) {
    const re2::StringPiece& g = groups[i];
    // A null data pointer marks a group that took no part; one that matched nothing keeps its real
    // offset with length 0. For (a)|(b) on "xb" with count 3, the spans are 1,1 then -1,0 then
    // 1,1.
    spans[2 * i] = g.data() == nullptr ? -1 : g.data() - text;
    spans[2 * i + 1] = g.data() == nullptr ? 0 : static_cast<ptrdiff_t>(g.size());
  }
  return 1;
}

QUENDRAL_REGEX_EXPORT char* quendral_regex_global_replace(const void* regex, const char* text, size_t size,
                                                          const char* rewrite, size_t rewrite_length,
                                                          size_t* out_length, int* replaced) {
  *replaced = 0;
  *out_length = 0;
  // No exception may cross the C interface, and the string work here can run out of memory.
  try {
    std::string result(text, size);
    *replaced = RE2::GlobalReplace(&result, *static_cast<const RE2*>(regex),
                                   re2::StringPiece(rewrite, rewrite_length));
    if (*replaced == 0) return nullptr;
    // The extra byte holds a closing NUL that out_length leaves out; text may itself hold NUL
    // bytes, so out_length is the true size.
    char* out = static_cast<char*>(std::malloc(result.size() + 1));
    if (out == nullptr) {
      *replaced = 0;
      return nullptr;
    }
    std::memcpy(out, result.data(), result.size());
    out[result.size()] = '\0';
    *out_length = result.size();
    return out;
  } catch (...) {
    *replaced = 0;
    return nullptr;
  }
}

// The buffer came from this library's malloc, so it goes back through the same library's free.
QUENDRAL_REGEX_EXPORT void quendral_regex_free_text(char* text) { std::free(text); }
