#include "core/extract/ocr_languages.h"

#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/i18n/language.h"
#include "core/platform/child_process.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kOcrCodes{{
    {"da", "dan"}, {"sv", "swe"}, {"nb", "nor"}, {"nn", "nor"}, {"no", "nor"}, {"fi", "fin"},
    {"et", "est"}, {"lv", "lav"}, {"lt", "lit"}, {"de", "deu"}, {"fr", "fra"}, {"it", "ita"},
    {"nl", "nld"}, {"es", "spa"}, {"ca", "cat"}, {"eu", "eus"}, {"he", "heb"}, {"iw", "heb"},
    {"pl", "pol"}, {"pt", "por"},
}};

}  // namespace

std::string ocr_code_for_language(std::string_view tag) {
  std::string primary(tag.substr(0, tag.find_first_of("_-")));
  lower_ascii_in_place(primary);
  if (primary.size() != 2) return {};
  for (const auto& [subtag, code] : kOcrCodes)
    if (subtag == primary) return std::string(code);
  return {};
}

std::string ocr_languages_from_list(std::string_view listed, std::string_view ui_code) {
  std::vector<std::string> installed;
  bool heading = true;
  while (!listed.empty()) {
    const std::size_t nl = listed.find('\n');
    std::string_view line = listed.substr(0, nl);
    listed = nl == std::string_view::npos ? std::string_view{} : listed.substr(nl + 1);
    if (heading) {
      heading = false;
      continue;
    }
    line = trim_white_space(line);
    if (line.empty() || line == "osd") continue;
    installed.emplace_back(line);
  }
  auto has = [&](std::string_view code) {
    if (code.empty()) return false;
    for (const std::string& lang : installed)
      if (lang == code) return true;
    return false;
  };
  if (installed.empty()) return "eng";
  if (has("eng")) return has(ui_code) ? "eng+" + std::string(ui_code) : "eng";
  return has(ui_code) ? std::string(ui_code) : installed.front();
}

std::string installed_ocr_languages(const std::filesystem::path& tesseract) {
  static std::once_flag once;
  static std::string languages;
  std::call_once(once, [&] {
    std::optional<std::string> listed = run_capture(tesseract.string(), {"--list-langs"}, 10, 65536);
    languages = ocr_languages_from_list(to_valid_utf8(listed.value_or("")), ocr_code_for_language(current_language()));
  });
  return languages;
}

}  // namespace quendral
