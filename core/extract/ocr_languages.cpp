/*
 * Works out which languages tesseract is asked to read. The interface language, from the
 * configuration or the system's locales, is reduced to a tesseract code. For an installed
 * tesseract that code is checked against the languages the program lists, and the answer is kept
 * for the life of the process; for the container, candidates are filtered against a fixed list.
 */
#include "core/extract/ocr_languages.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/config/config_loader.h"
#include "core/i18n/language.h"
#include "core/platform/child_process.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// Several tags may share one code, as "nb", "nn" and "no" do. A language without a row, English
// included, yields an empty code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kOcrCodes{{
    {"da", "dan"}, {"sv", "swe"}, {"nb", "nor"}, {"nn", "nor"}, {"no", "nor"}, {"fi", "fin"},
    {"et", "est"}, {"lv", "lav"}, {"lt", "lit"}, {"de", "deu"}, {"fr", "fra"}, {"it", "ita"},
    {"nl", "nld"}, {"es", "spa"}, {"ca", "cat"}, {"eu", "eus"}, {"he", "heb"}, {"iw", "heb"},
    {"pl", "pol"}, {"pt", "por"},
}};

constexpr std::array<std::string_view, 6> kContainerLanguages{"chi_sim", "eng", "deu", "fra", "por", "spa"};

}  // namespace

std::string ocr_code_for_language(std::string_view tag) {
  // "pt_BR" and "pt-BR" both give "pt"; a tag without a separator is taken whole.
  std::string primary(tag.substr(0, tag.find_first_of("_-")));
  lower_ascii_in_place(primary);
  if (primary.size() != 2) return {};
  for (const auto& [subtag, code] : kOcrCodes)
    if (subtag == primary) return std::string(code);
  return {};
}

std::string ocr_language_for_ui() {
  std::string setting;
  // A configuration that fails to load leaves the setting empty, which leads to the locales below.
  if (Result<Config> config = load_config()) setting = config->language;
  if (setting.empty() || setting == "auto") {
    const std::vector<std::string> locales = system_locales();
    setting = locales.empty() ? std::string() : locales.front();
  }
  return ocr_code_for_language(setting);
}

std::optional<std::string_view> next_listed_language(std::string_view& rest) {
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = trim_white_space(rest.substr(0, nl));
    // A last line without a line feed empties the rest, which ends the loop.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line != "osd") return line;
  }
  return std::nullopt;
}

std::string ocr_languages_from_list(std::string_view listed, std::string_view ui_code) {
  const std::size_t heading_end = listed.find('\n');
  std::string_view rest = heading_end == std::string_view::npos ? std::string_view{} : listed.substr(heading_end + 1);
  // These are views into the listed text, so it must outlive them; the result is a string of its
  // own.
  std::vector<std::string_view> installed;
  while (const std::optional<std::string_view> language = next_listed_language(rest)) installed.push_back(*language);
  auto has = [&](std::string_view code) {
    return !code.empty() && std::find(installed.begin(), installed.end(), code) != installed.end();
  };
  // With no list to go by, English is still named. Otherwise, "deu" and "eng" installed with
  // interface code "deu" give "eng+deu"; without "eng", the interface's language is used alone, or
  // failing that the first one listed.
  if (installed.empty()) return "eng";
  if (has("eng")) return has(ui_code) ? "eng+" + std::string(ui_code) : "eng";
  return std::string(has(ui_code) ? ui_code : installed.front());
}

std::string installed_ocr_languages(const std::filesystem::path& tesseract) {
  static std::once_flag once;
  static std::string languages;
  // Threads calling at the same time wait for the first to finish, so the program is run once.
  std::call_once(once, [&] {
    std::optional<std::string> listed = run_capture(tesseract.string(), {"--list-langs"}, 10, 65536);
    // Without captured output the list is empty and the answer "eng", which is kept like any
    // other.
    languages = ocr_languages_from_list(to_valid_utf8(listed.value_or("")), ocr_language_for_ui());
  });
  return languages;
}

// Repeated candidates stay repeated, and the result may be empty: no English is added here.
std::vector<std::string> container_ocr_languages(std::span<const std::string> candidates) {
  std::vector<std::string> carried;
  for (const std::string& code : candidates)
    if (std::find(kContainerLanguages.begin(), kContainerLanguages.end(), code) != kContainerLanguages.end())
      carried.push_back(code);
  return carried;
}

}  // namespace quendral
