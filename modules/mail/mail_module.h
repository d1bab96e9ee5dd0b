#pragma once
// The mail module: gmime's parser of message header sections behind a small
// C interface, a shared library that the program opens the first time it
// reads a mail, so that gmime and the GLib it stands on are never mapped by
// the start or the panels.
//
// A parsed header section comes back as a list of records, each one byte of
// kind, four bytes of length (little-endian) and that many bytes of value:
//
//   'S' subject (encoded words decoded)
//   'F' 'T' 'C' the From, To or Cc field begins; its addresses follow:
//   'G' a group begins (value: its name); 'E' the group ends
//   'M' one address: display name, a NUL byte, the address
//   'D' date: "year month day hour minute second offset-minutes"
//   'K' content type "type/subtype"; 'B' boundary; 'R' charset; 'N' name
//   'X' Content-Transfer-Encoding as written
//   'P' disposition type; 'f' its filename parameter

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUENDRAL_MAIL_API_VERSION 1

int quendral_mail_api_version(void);

// The records of a header section (text ending in a line feed), or NULL
// when the parser cannot read it. Free the result with quendral_mail_free.
char* quendral_mail_parse_headers(const char* text, size_t length, size_t* out_length);

void quendral_mail_free(char* records);

#ifdef __cplusplus
}
#endif
