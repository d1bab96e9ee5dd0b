/*
 * Builds the message of an error report from a short line and the raw text. The caller's
 * DetailsWords and lead decide where the short line comes from; both texts are trimmed of Unicode
 * spaces.
 */
#include "app/commands/details_dialog.h"

#include "core/base/utf8.h"
#include "core/fs/io_error_text.h"
#include "core/i18n/tr.h"
#include "app/dialogs/message.h"

namespace quendral {

namespace {

bool is_unicode_space(char32_t c) {
  return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode(std::string_view text) {
  std::u32string cps = to_code_points(text);
  std::size_t b = 0, e = cps.size();
  while (b < e && is_unicode_space(cps[b])) ++b;
  while (e > b && is_unicode_space(cps[e - 1])) --e;
  return from_code_points(std::u32string_view(cps).substr(b, e - b));
}

}  // namespace

modal::Message show_details_dialog(std::string title, std::string_view raw, DetailsWords words, std::string_view lead) {
  // The program's own words go through io_error_reason together with the lead, even an empty one.
  // For the others a lead wins, then `whole` takes the first raw line, and the rest use
  // io_error_text.
  std::string short_line = words == DetailsWords::ours || words == DetailsWords::ours_led_by_name
                               ? io_error_reason(raw, trim_unicode(lead), words == DetailsWords::ours)
                           : !lead.empty()                ? trim_unicode(lead)
                           : words == DetailsWords::whole ? trim_unicode(raw.substr(0, raw.find('\n')))
                                                          : io_error_text(raw);
  std::string full = trim_unicode(raw);
  modal::Message m;
  m.title = std::move(title);
  // Equal texts are shown once, without a "Details:" part.
  if (short_line == full)
    m.text = short_line;
  else
    m.text = short_line + "\n\n" + tr("dialog.details") + ":\n" + full;
  return m;
}

}  // namespace quendral
