/*
 * Holds the constant list of offered languages and answers two separate questions about a code.
 * language_row tells where a code stands in the list, while language_in_build looks at the
 * embedded catalogs and does not consult the list at all. A code can therefore have a row and
 * still not be in the build.
 */
#include "core/i18n/language_table.h"

#include <array>

#include "core/i18n/embedded_catalogs.h"

namespace quendral {
namespace {

// Rows hold the catalog key of their group rather than its text, so the heading can follow the UI
// language.
constexpr std::string_view kNordic = "language.group.nordic";
constexpr std::string_view kWestern = "language.group.western";
constexpr std::string_view kCentral = "language.group.central";
constexpr std::string_view kMediterranean = "language.group.mediterranean";
constexpr std::string_view kMiddleEast = "language.group.middle_east";
constexpr std::string_view kCaucasus = "language.group.caucasus";
constexpr std::string_view kAmericas = "language.group.americas";
constexpr std::string_view kAsia = "language.group.asia";

// Row order is display order, and rows of one group stand together. Keep kLanguageCount equal to
// the number of rows: too small a count does not compile, too large a one leaves rows with empty
// codes at the end.
constexpr std::array<Language, kLanguageCount> kLanguages{{
    {"da", "Dansk", "dk", kNordic, std::nullopt},
    {"et", "Eesti", "ee", kNordic, std::nullopt},
    {"lv", "Latviešu", "lv", kNordic, std::nullopt},
    {"lt", "Lietuvių", "lt", kNordic, std::nullopt},
    {"nb", "Norsk (bokmål)", "no", kNordic, "2026-11-15"},
    {"nn", "Norsk (nynorsk)", "no", kNordic, "2026-11-15"},
    {"fi", "Suomi", "fi", kNordic, std::nullopt},
    {"sv", "Svenska", "se", kNordic, std::nullopt},
    {"ca", "Català", "es-ct", kWestern, std::nullopt},
    {"de", "Deutsch", "de", kWestern, std::nullopt},
    {"de-AT", "Deutsch (Österreich)", "at", kWestern, std::nullopt},
    {"de-CH", "Deutsch (Schweiz)", "ch", kWestern, std::nullopt},
    {"en-GB", "English (United Kingdom)", "gb", kWestern, std::nullopt},
    {"eu", "Euskara", "es-pv", kWestern, std::nullopt},
    {"fr", "Français", "fr", kWestern, std::nullopt},
    {"it", "Italiano", "it", kWestern, std::nullopt},
    {"nl", "Nederlands", "nl", kWestern, std::nullopt},
    {"cs", "Čeština", "cz", kCentral, std::nullopt},
    {"pl", "Polski", "pl", kCentral, std::nullopt},
    {"uk", "Українська", "ua", kCentral, std::nullopt},
    {"el", "Ελληνικά", "gr", kMediterranean, std::nullopt},
    {"he", "עברית", "il", kMiddleEast, std::nullopt},
    {"fa", "فارسی", "derafsh", kMiddleEast, std::nullopt},
    {"hy", "Հայերեն", "am", kCaucasus, std::nullopt},
    {"ka", "ქართული", "ge", kCaucasus, std::nullopt},
    {"en-CA", "English (Canada)", "ca", kAmericas, std::nullopt},
    {"es-AR", "Español (Argentina)", "ar", kAmericas, std::nullopt},
    {"en-AU", "English (Australia)", "au", kAsia, std::nullopt},
    {"en-NZ", "English (New Zealand)", "nz", kAsia, std::nullopt},
    {"ja", "日本語", "jp", kAsia, std::nullopt},
    {"ko", "한국어", "kr", kAsia, std::nullopt},
}};

}  // namespace

// The span views static data, so it and the texts in its rows stay valid for the whole run.
std::span<const Language, kLanguageCount> language_table() { return kLanguages; }

// Case and separator matter: "de-CH" is found, "de-ch" and "de_CH" are not, so a raw locale has to
// be normalized first.
std::optional<std::size_t> language_row(std::string_view code) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i)
    if (kLanguages[i].code == code) return i;
  return std::nullopt;
}

bool language_in_build(std::string_view code) {
  if (code == "en" || code.starts_with("en-")) return true;
  // Without a hyphen find gives npos and the base is the whole code.
  const std::string_view base = code.substr(0, code.find('-'));
  // Either match is enough: a "de" catalog alone makes "de-AT" available.
  for (const EmbeddedCatalogTable& table : embedded_catalog_tables())
    if (table.language == code || table.language == base) return true;
  return false;
}

}  // namespace quendral
