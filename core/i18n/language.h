#pragma once
// The current UI language and how a setting or the system's locales choose it.

#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The process-wide UI language: a language table code, "en-GB" until set.
// Any thread may read it; each text looks it up afresh.
std::string_view current_language();

// Makes normalize_language_tag(tag) the current UI language.
void set_language(std::string_view tag);

// The catalog language that serves any locale-like tag: POSIX names
// ("de_CH.UTF-8"), BCP 47 tags ("pt-BR"), bare codes. Tags without a catalog
// of their own give "en-GB". Table codes map to themselves.
std::string_view normalize_language_tag(std::string_view tag);

// The system's preferred locales, most preferred first: the entries of
// LANGUAGE (":"-separated), then LC_ALL, LC_MESSAGES and LANG; each cut
// before "." or "@", with "_" turned into "-"; no entry twice.
std::vector<std::string> system_locales();

// The UI language for the `language` setting: "auto" or empty follows the
// system's locales (the first entry that some catalog other than en-GB
// serves, or that is English), anything else names a language.
std::string_view resolve_language(std::string_view setting);
std::string_view resolve_language(std::string_view setting, const std::vector<std::string>& locales);

}  // namespace quendral
