#pragma once
// The languages tesseract is told to read ("-l"): English always, plus the
// interface language when tesseract has it installed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The tesseract code of an interface language ("pt-BR" → "por", "de" →
// "deu"); empty for English and for languages tesseract is not asked for.
std::string ocr_code_for_language(std::string_view tag);

// The language list from what `tesseract --list-langs` printed (a heading
// line, then one code a line) and the interface's code.
std::string ocr_languages_from_list(std::string_view listed, std::string_view ui_code);

// The list for the installed tesseract at `tesseract`, worked out on the
// first call from its installed languages and the interface language; later
// calls give the same answer.
std::string installed_ocr_languages(const std::filesystem::path& tesseract);

}  // namespace quendral
