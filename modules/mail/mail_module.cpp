// gmime behind the mail module's C interface (see mail_module.h).

#include "modules/mail/mail_module.h"

#include <gmime/gmime.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Guards g_mime_init, so that two threads parsing their first mail at once still start gmime a
// single time.
std::once_flag initialised;

void record(std::string& out, char kind, const char* value, std::size_t length) {
  out.push_back(kind);
  const auto n = static_cast<std::uint32_t>(length);
  // Lowest byte first, whatever the machine's own order: a length of 300 (0x12C) is written as 2C
  // 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  if (length) out.append(value, length);
}

// For NUL-terminated values. A null pointer becomes a record of length 0, so the kind still shows
// up in the list.
void record(std::string& out, char kind, const char* value) {
  record(out, kind, value ? value : "", value ? std::strlen(value) : 0);
}

// Writes the list in order and calls itself for a group's members, so a group inside a group comes
// out as nested 'G' ... 'E' pairs.
void addresses(std::string& out, InternetAddressList* list) {
  const int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      record(out, 'G', internet_address_get_name(a));
      addresses(out, internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)));
      record(out, 'E', "");
    } else if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
      const char* name = internet_address_get_name(a);
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
      // A missing name leaves nothing before the NUL, and a missing address nothing after it; the
      // separator itself is written in both cases.
      std::string both = name ? name : "";
      both.push_back('\0');
      both += addr ? addr : "";
      // The length is passed explicitly because the strlen overload would stop at the separator
      // and lose the address.
      record(out, 'M', both.data(), both.size());
    }
  }
}

void address_field(std::string& out, char kind, GMimeMessage* message, GMimeAddressType type) {
  InternetAddressList* list = g_mime_message_get_addresses(message, type);
  // Without an address no field record is written at all, so a reader never meets an 'F', 'T' or
  // 'C' with nothing after it.
  if (!list || internet_address_list_length(list) == 0) return;
  record(out, kind, "");
  addresses(out, list);
}

// The raw value of a header of the message or of its part: the parser
// hands the Content- headers to the part it makes of the body.
const char* header_value(GMimeMessage* message, const char* name) {
  // The message is asked before its part, so its own header wins if both carry the name. A message
  // without a part gives a null here, which is skipped.
  for (GMimeObject* object : {GMIME_OBJECT(message), g_mime_message_get_mime_part(message)}) {
    if (!object) continue;
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    if (GMimeHeader* h = headers ? g_mime_header_list_get_header(headers, name) : nullptr)
      return g_mime_header_get_raw_value(h);
  }
  return nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int quendral_mail_api_version(void) { return QUENDRAL_MAIL_API_VERSION; }

__attribute__((visibility("default"))) char* quendral_mail_parse_headers(const char* text, size_t length,
                                                                         size_t* out_length) {
  // Concurrent first callers wait here until the initialisation has finished.
  std::call_once(initialised, [] { g_mime_init(); });
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text, length);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  // The parser holds its own reference to the stream, so ours can go at once; the stream then
  // lives as long as the parser.
  g_object_unref(stream);
  g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
  g_mime_parser_set_respect_content_length(parser, FALSE);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  // NULL is the sole sign of failure: *out_length is written only just before the successful
  // return.
  if (!message) return nullptr;

  std::string out;
  GMimeParserOptions* options = g_mime_parser_options_get_default();
  if (const char* subject = g_mime_message_get_subject(message)) record(out, 'S', subject);
  address_field(out, 'F', message, GMIME_ADDRESS_TYPE_FROM);
  address_field(out, 'T', message, GMIME_ADDRESS_TYPE_TO);
  address_field(out, 'C', message, GMIME_ADDRESS_TYPE_CC);
  // The raw pointer belongs to the message's header, which is why the message is released only
  // after the last header has been read.
  if (const char* raw = header_value(message, "Date")) {
    if (GDateTime* date = g_mime_utils_header_decode_date(raw)) {
      char buffer[96];
      // GLib gives the offset in microseconds, which the division turns into signed minutes:
      // +05:30 becomes 330 and -08:00 becomes -480. The other fields are the local time at that
      // offset, not UTC.
      const long offset_minutes = static_cast<long>(g_date_time_get_utc_offset(date) / G_TIME_SPAN_MINUTE);
      std::snprintf(buffer, sizeof buffer, "%d %d %d %d %d %d %ld", g_date_time_get_year(date),
                    g_date_time_get_month(date), g_date_time_get_day_of_month(date), g_date_time_get_hour(date),
                    g_date_time_get_minute(date), g_date_time_get_second(date), offset_minutes);
      record(out, 'D', buffer);
      g_date_time_unref(date);
    }
  }
  if (const char* raw = header_value(message, "Content-Type")) {
    if (GMimeContentType* type = g_mime_content_type_parse(options, raw)) {
      // The slash is written even if a half is missing, so "text" without a subtype comes out as
      // "text/".
      std::string both = g_mime_content_type_get_media_type(type) ? g_mime_content_type_get_media_type(type) : "";
      both += "/";
      if (const char* sub = g_mime_content_type_get_media_subtype(type)) both += sub;
      record(out, 'K', both.data(), both.size());
      // Parameter strings belong to the parsed type. record copies them, so the type may be
      // released after the last one.
      if (const char* v = g_mime_content_type_get_parameter(type, "boundary")) record(out, 'B', v);
      if (const char* v = g_mime_content_type_get_parameter(type, "charset")) record(out, 'R', v);
      if (const char* v = g_mime_content_type_get_parameter(type, "name")) record(out, 'N', v);
      g_object_unref(type);
    }
  }
  if (const char* raw = header_value(message, "Content-Transfer-Encoding")) record(out, 'X', raw);
  if (const char* raw = header_value(message, "Content-Disposition")) {
    if (GMimeContentDisposition* d = g_mime_content_disposition_parse(options, raw)) {
      record(out, 'P', g_mime_content_disposition_get_disposition(d));
      if (const char* v = g_mime_content_disposition_get_parameter(d, "filename")) record(out, 'f', v);
      g_object_unref(d);
    }
  }
  g_object_unref(message);

  // malloc pairs with the free in quendral_mail_free. The extra byte holds a NUL that out_length
  // does not count, and keeps the request above zero when there are no records.
  char* result = static_cast<char*>(std::malloc(out.size() + 1));
  if (!result) return nullptr;
  std::memcpy(result, out.data(), out.size());
  result[out.size()] = '\0';
  *out_length = out.size();
  return result;
}

__attribute__((visibility("default"))) void quendral_mail_free(char* records) { std::free(records); }
}
