#pragma once
// The regex module: RE2 behind a small C interface, a shared library that
// the markup and mail readers open the first time they match a pattern, so
// that RE2 (and the C++ runtime it needs) is never mapped by the start or
// the panels.
//
// Every match is made as RE2 makes it; positions come back as byte offsets
// into the text given, a group that took no part as offset -1.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUENDRAL_REGEX_API_VERSION 1

// Pattern flags.
#define QUENDRAL_REGEX_LATIN1 1            // bytes are characters (no UTF-8)
#define QUENDRAL_REGEX_CASE_INSENSITIVE 2  // letters match either case
#define QUENDRAL_REGEX_DOT_NL 4            // `.` matches a line feed

// Anchors of a match.
#define QUENDRAL_REGEX_UNANCHORED 0
#define QUENDRAL_REGEX_ANCHOR_START 1
#define QUENDRAL_REGEX_ANCHOR_BOTH 2

int quendral_regex_api_version(void);

// The compiled pattern, or NULL when it does not compile. Free it with
// quendral_regex_free.
void* quendral_regex_compile(const char* pattern, size_t length, int flags);

void quendral_regex_free(void* regex);

// The number of capturing groups of the pattern.
int quendral_regex_groups(const void* regex);

// Whether the pattern matches text[start, end) (the text around it giving
// the context of ^, $ and \b). On a match, spans[2*i] and spans[2*i+1]
// hold the offset and length of group i (0 the whole match) for i below
// `count`.
int quendral_regex_match(const void* regex, const char* text, size_t size, size_t start, size_t end, int anchor,
                         ptrdiff_t* spans, int count);

// `text` with every match that does not overlap an earlier one replaced by
// `rewrite` (\0 to \9 naming groups), in a buffer the module allocated, or
// NULL when nothing matched. *replaced is the number of matches replaced.
// Free the result with quendral_regex_free_text.
char* quendral_regex_global_replace(const void* regex, const char* text, size_t size, const char* rewrite,
                                    size_t rewrite_length, size_t* out_length, int* replaced);

void quendral_regex_free_text(char* text);

#ifdef __cplusplus
}
#endif
