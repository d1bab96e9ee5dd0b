/*
 * Works out the path an export writes to: the input's name without its ending, the cleaned page
 * name if there is one, and the operation's extension, with a number added until the path is free.
 * Free means free at the moment of the look, since nothing is created here; code that creates the
 * file must itself refuse one that has appeared since.
 */
#include "core/tools/export_names.h"

#include <sys/stat.h>

#include <array>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"

namespace quendral {

namespace fs = std::filesystem;

std::string_view export_op_name(ExportOp op) {
  switch (op) {
    case ExportOp::AdocPdf: return "adoc_pdf";
    case ExportOp::DrawioPng: return "drawio_png";
    case ExportOp::DrawioSvg: return "drawio_svg";
    case ExportOp::DrawioPdf: return "drawio_pdf";
  }
  // Reached only by a value outside the enumeration, which a cast from a byte can produce.
  return "adoc_pdf";
}

std::string_view export_tool_key(ExportOp op) { return op == ExportOp::AdocPdf ? "asciidoctor" : "drawio"; }

std::string_view export_extension(ExportOp op) {
  switch (op) {
    case ExportOp::DrawioPng: return "png";
    case ExportOp::DrawioSvg: return "svg";
    case ExportOp::AdocPdf:
    case ExportOp::DrawioPdf: return "pdf";
  }
  return "pdf";
}

std::string export_file_stem(const fs::path& input) {
  // The bytes of the name as they are, UTF-8 or not: the results are named
  // as their input is.
  const std::string name = input.filename().native();
  const std::string lower = ascii_lower(name);
  // The double endings are listed because the plain rule at the end would strip only ".png" and
  // turn Plan.drawio.png into "Plan.drawio".
  static constexpr std::array<std::string_view, 6> kEndings = {".drawio.svg", ".drawio.png", ".drawio",
                                                               ".dio",        ".asciidoc",   ".adoc"};
  // The strict comparison keeps an ending from being the whole name, which would leave an empty
  // stem. The ending is matched in the lowered copy and cut from the original, so the letters'
  // case stays.
  for (std::string_view ending : kEndings)
    if (lower.size() > ending.size() && lower.ends_with(ending)) return name.substr(0, name.size() - ending.size());
  // Without this the rule of the last dot would turn ".." into ".".
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

namespace {

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool unfit_in_name(char32_t c) {
  switch (c) {
    case U'/': case U'\\': case U':': case U'*': case U'?': case U'"': case U'<': case U'>': case U'|': return true;
    default: return is_control(c);
  }
}

bool exists_here(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::string clean_page_name(std::string_view page) {
  std::u32string points = to_code_points(page);
  // Cut by code points, not bytes, so that no UTF-8 sequence is split. The trimming comes later
  // and may leave fewer than 60.
  if (points.size() > 60) points.resize(60);
  for (char32_t& c : points)
    if (unfit_in_name(c)) c = U'_';
  const std::string text = from_code_points(points);
  // A view into `text`, which has to live until the return copies it. White space goes once,
  // before the dots, so ". a" becomes " a".
  std::string_view kept = trim_white_space(text);
  while (!kept.empty() && kept.front() == '.') kept.remove_prefix(1);
  while (!kept.empty() && kept.back() == '.') kept.remove_suffix(1);
  // "a/b:c" gives "a_b_c"; "..." loses all its dots and gives "_".
  return kept.empty() ? std::string("_") : std::string(kept);
}

fs::path export_output_path(const fs::path& input, ExportOp op, const std::optional<std::string>& page) {
  std::string base = export_file_stem(input);
  if (page) base += " - " + clean_page_name(*page);
  const fs::path folder = input.has_parent_path() ? input.parent_path() : fs::path(".");
  const std::string ext(export_extension(op));
  // The first try has no number: with Plan.png already there, Plan.drawio.png exported as PNG
  // gives "Plan 2.png".
  for (std::uint64_t n = 1;; ++n) {
    const fs::path candidate = folder / (n == 1 ? base + "." + ext : base + " " + std::to_string(n) + "." + ext);
    // An input that is on the disk fails the first test already; the second covers one that has
    // gone since.
    if (!exists_here(candidate) && candidate != input) return candidate;
  }
}

}  // namespace quendral
