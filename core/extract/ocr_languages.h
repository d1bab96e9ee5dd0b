#pragma once
// The languages tesseract is told to read ("-l"): English always, plus the
// interface language when tesseract has it (installed, or carried by the
// OCR container image).

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The tesseract code of an interface language ("pt-BR" → "por", "de" →
// "deu"); empty for English and for languages tesseract is not asked for.
std::string ocr_code_for_language(std::string_view tag);

// The tesseract code of the interface language: the `language` setting of
// the configuration, or, when it is "auto", empty or unreadable, the first
// of the system's locales (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Read anew
// on every call.
std::string ocr_language_for_ui();

// The next installed language in what `tesseract --list-langs` printed,
// past its heading line: each line trimmed, empty lines and "osd" (script
// detection, no language) passed over. Advances `rest`; none at its end.
std::optional<std::string_view> next_listed_language(std::string_view& rest);

// The language list from what `tesseract --list-langs` printed (a heading
// line, then one code a line) and the interface's code.
std::string ocr_languages_from_list(std::string_view listed, std::string_view ui_code);

// The list for the installed tesseract at `tesseract`, worked out on the
// first call from its installed languages and the interface language; later
// calls give the same answer, whatever program they name.
std::string installed_ocr_languages(const std::filesystem::path& tesseract);

// The candidates the OCR container image carries (chi_sim, eng, deu, fra,
// por, spa), in their order; empty codes dropped.
std::vector<std::string> container_ocr_languages(std::span<const std::string> candidates);

}  // namespace quendral
