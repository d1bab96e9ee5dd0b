/*
 * Turns a mail header section into ParsedMailHeaders through a module with a C interface, opened
 * on first use and kept as three function pointers. The module's parse call returns one buffer of
 * tagged records; a reader steps through it and a switch copies each value into the result.
 * Address records go to the field or group that earlier records opened, so their order matters.
 * The buffer goes back to the module once the last record is read.
 */
#include "core/extract/loaded_mail_module.h"

#include <dlfcn.h>

#include <cstdint>

#include "core/base/utf8.h"
#include "core/platform/program_module.h"
#include "mail_module.h"  // modules/mail: the C interface of the module

namespace quendral {
namespace {

struct MailModule {
  decltype(&quendral_mail_api_version) version = nullptr;
  decltype(&quendral_mail_parse_headers) parse = nullptr;
  decltype(&quendral_mail_free) free = nullptr;
};

bool fill_module(void* library, MailModule& m) {
  if (!find_library_function(library, "quendral_mail_api_version", m.version) ||
      !find_library_function(library, "quendral_mail_parse_headers", m.parse) ||
      !find_library_function(library, "quendral_mail_free", m.free))
    return false;
  // Can only be asked once the pointer is found; a module built for another interface version is
  // refused even though all its functions exist.
  return m.version() == QUENDRAL_MAIL_API_VERSION;
}

std::optional<MailModule> open_module() {
  MailModule m;
  if (load_program_module("libquendral_mail.so", m, fill_module)) return m;
  return std::nullopt;
}

const MailModule* module() {
  static const std::optional<MailModule> loaded = open_module();
  return loaded ? &*loaded : nullptr;
}

// Reads records of one kind byte, a four-byte length with the lowest byte first, and the value,
// which stays a view into the buffer.
struct RecordReader {
  std::string_view rest;
  bool next(char& kind, std::string_view& value) {
    if (rest.size() < 5) return false;
    kind = rest[0];
    std::uint32_t n = 0;
    // Length bytes 2C 01 00 00 give 44 + 256 = 300. The cast to unsigned char keeps bytes from 80
    // up from being sign-extended.
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(rest[1 + i])) << (8 * i);
    // The size check above keeps this subtraction from wrapping. A record longer than what is left
    // ends the reading.
    if (rest.size() - 5 < n) return false;
    value = rest.substr(5, n);
    rest.remove_prefix(5 + n);
    return true;
  }
};

// Reads up to seven numbers separated by spaces, in the order of the pointer array: "2024 3 5 14 7
// 0 -90" ends with an offset of -90 minutes. Numbers missing at the end become 0, and the bound on
// v keeps a value to nine digits, which fits an int.
MailDate parse_date(std::string_view text) {
  MailDate d;
  int* fields[] = {&d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second, &d.offset_minutes};
  std::size_t at = 0;
  for (int* f : fields) {
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
      negative = true;
      ++at;
    }
    long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && v < 100000000) v = v * 10 + (text[at++] - '0');
    *f = static_cast<int>(negative ? -v : v);
  }
  return d;
}

}  // namespace

bool mail_module_available() { return module() != nullptr; }

std::optional<ParsedMailHeaders> parse_mail_header_section(std::string_view text) {
  const MailModule* m = module();
  if (!m) return std::nullopt;
  std::size_t length = 0;
  char* records = m->parse(text.data(), text.size(), &length);
  if (!records) return std::nullopt;
  ParsedMailHeaders out;
  RecordReader reader{std::string_view(records, length)};
  std::vector<MailAddress>* field = nullptr;
  // These point into the member lists of entries in other vectors. They stay valid because
  // additions go to the innermost open group, so no outer list grows while a group inside it is
  // open.
  std::vector<std::vector<MailAddress>*> groups;  // open groups, innermost last
  char kind = 0;
  std::string_view value;
  auto target = [&]() -> std::vector<MailAddress>* { return groups.empty() ? field : groups.back(); };
  // Every text is taken as valid UTF-8: a few charsets (UCS-4 among them)
  // decode to code points past Unicode's end, which the module writes out
  // as they are.
  while (reader.next(kind, value)) {
    switch (kind) {
      case 'S': out.subject = to_valid_utf8(value); break;
      // Opening a field replaces any list it had, which would leave pointers to its groups
      // dangling, hence the clear.
      case 'F': field = &out.from.emplace(); groups.clear(); break;
      case 'T': field = &out.to.emplace(); groups.clear(); break;
      case 'C': field = &out.cc.emplace(); groups.clear(); break;
      case 'G':
        if (std::vector<MailAddress>* list = target()) {
          list->push_back(MailAddress{true, to_valid_utf8(value), {}, {}});
          groups.push_back(&list->back().members);
        }
        break;
      case 'E':
        if (!groups.empty()) groups.pop_back();
        break;
      case 'M':
        if (std::vector<MailAddress>* list = target()) {
          // The value is the name, a NUL, then the address. Without a NUL all of it is the name
          // and the address stays empty.
          const std::size_t nul = value.find('\0');
          MailAddress a;
          a.name = to_valid_utf8(value.substr(0, nul));
          if (nul != std::string_view::npos) a.address = to_valid_utf8(value.substr(nul + 1));
          list->push_back(std::move(a));
        }
        break;
      case 'D': out.date = parse_date(value); break;
      case 'K': out.content_type = std::string(value); break;
      case 'B': out.boundary = std::string(value); break;
      case 'R': out.charset = std::string(value); break;
      case 'N': out.name = to_valid_utf8(value); break;
      case 'X': out.transfer_encoding = std::string(value); break;
      case 'P': out.disposition = std::string(value); break;
      case 'f': out.filename = to_valid_utf8(value); break;
      default: break;
    }
  }
  m->free(records);
  return out;
}

}  // namespace quendral
