/*
 * Maps locale names and settings onto a fixed set of language codes and holds the one in force. A
 * setting that is empty or "auto" goes through system_locales, whose entries are then tried in
 * order with normalize_language_tag; other settings go to that function directly, as does the
 * argument of set_language. The resulting codes are views of constant text, so g_language can be
 * replaced under its lock without owning a string.
 */
#include "core/i18n/language.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

// Guards g_language: readers share it, set_language takes it alone.
std::shared_mutex g_language_lock;
std::string_view g_language = "en-GB";  // always a table code: constant text

// "de_CH.UTF-8@euro" -> "de-CH".
std::string locale_to_tag(std::string_view value) {
  std::string tag(value.substr(0, value.find_first_of(".@")));
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

}  // namespace

std::string_view current_language() {
  std::shared_lock lock(g_language_lock);
  return g_language;
}

void set_language(std::string_view tag) {
  // Worked out before locking, so a writer holds the lock only for the assignment.
  std::string_view code = normalize_language_tag(tag);
  std::unique_lock lock(g_language_lock);
  g_language = code;
}

// Results must be literals or entries of the static tables, not slices of the local copy `t`,
// which is gone on return.
std::string_view normalize_language_tag(std::string_view tag) {
  std::string t(tag);
  for (char& c : t) {
    if (c == '_') c = '-';
    else c = ascii_lower(c);
  }
  std::size_t sep = t.find_first_of("-.@");
  std::string_view text = t;
  std::string_view lang = text.substr(0, sep);
  std::string_view region;
  // Only a "-" (or "_") starts a region: in "en.UTF-8" the encoding is no region.
  if (sep != std::string_view::npos && text[sep] == '-') {
    std::string_view rest = text.substr(sep + 1);
    region = rest.substr(0, rest.find_first_of("-.@"));
  }

  if (lang.size() == 3) {
    if (lang == "gsw") return "de-CH";
    if (lang == "prs") return "fa";
    return "en-GB";
  }
  if (lang.size() != 2) return "en-GB";

  if (lang == "en") {
    // Bare "en" gives en-CA, while an unlisted region such as "en-IE" falls through to en-GB.
    if (region.empty() || region == "ca" || region == "us") return "en-CA";
    if (region == "au") return "en-AU";
    if (region == "nz") return "en-NZ";
    return "en-GB";
  }
  if (lang == "de") {
    if (region == "at") return "de-AT";
    if (region == "ch" || region == "li") return "de-CH";
    return "de";
  }
  struct Alias {
    std::string_view from, to;
  };
  static constexpr Alias kAliases[] = {
      {"lb", "de"}, {"nb", "nb"}, {"no", "nb"}, {"nl", "nl"}, {"fy", "nl"}, {"af", "nl"},
      {"es", "es-AR"}, {"gl", "es-AR"}, {"an", "es-AR"}, {"ca", "ca"}, {"oc", "ca"},
      {"he", "he"}, {"iw", "he"}, {"cs", "cs"}, {"sk", "cs"},
  };
  for (const Alias& a : kAliases)
    if (a.from == lang) return a.to;
  static constexpr std::string_view kSame[] = {"da", "sv", "fi", "et", "lv", "lt", "fr", "it", "eu",
                                               "pl", "uk", "el", "ja", "ko", "fa", "ka", "hy", "nn"};
  for (std::string_view same : kSame)
    if (same == lang) return same;
  return "en-GB";
}

std::vector<std::string> system_locales() {
  std::vector<std::string> out;
  auto add = [&](std::string_view value) {
    if (!is_valid_utf8(value)) return;
    std::string tag = locale_to_tag(value);
    // Compared after the cut, so "de_DE.UTF-8" and "de_DE" leave a single "de-DE".
    if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(std::move(tag));
  };
  if (const char* language = std::getenv("LANGUAGE")) {
    std::string_view list = language;
    while (true) {
      std::size_t colon = list.find(':');
      std::string_view entry = list.substr(0, colon);
      // Skips the gaps in lists such as "de::fr".
      if (!entry.empty()) add(entry);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') add(value);
  }
  return out;
}

std::string_view resolve_language(std::string_view setting) {
  if (!setting.empty() && setting != "auto") return normalize_language_tag(setting);
  return resolve_language(setting, system_locales());
}

std::string_view resolve_language(std::string_view setting, const std::vector<std::string>& locales) {
  if (!setting.empty() && setting != "auto") return normalize_language_tag(setting);
  // The front() call at the end needs a non-empty list.
  if (locales.empty()) return "en-GB";
  for (const std::string& entry : locales) {
    std::string_view code = normalize_language_tag(entry);
    // Setting bit 0x20 turns ASCII capitals into small letters, so "EN_GB" matches too.
    bool english = entry.size() >= 2 && (entry[0] | 0x20) == 'e' && (entry[1] | 0x20) == 'n';
    // en-GB is also the answer for languages without a catalog, so it is accepted only from an
    // English entry: {"pt-BR", "de-AT"} passes over the first and gives de-AT.
    if (code != "en-GB" || english) return code;
  }
  return normalize_language_tag(locales.front());
}

}  // namespace quendral
