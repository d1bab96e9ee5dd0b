#pragma once
// What an export makes and where it puts it: the four operations, the
// tool each needs, and the free names beside the input that its results
// are placed under (never the name of a file that exists).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The byte is the one the starters hand over: 0 the AsciiDoc PDF, 1 to 3
// the draw.io formats.
enum class ExportOp : std::uint8_t { AdocPdf = 0, DrawioPng = 1, DrawioSvg = 2, DrawioPdf = 3 };

// "adoc_pdf", "drawio_png", "drawio_svg", "drawio_pdf": the label is
// "export.op." and this name.
std::string_view export_op_name(ExportOp op);
// "asciidoctor" or "drawio": the key of the tool's image in [preview] images.
std::string_view export_tool_key(ExportOp op);
// "pdf", "png" or "svg".
std::string_view export_extension(ExportOp op);

// The name results are named after: Plan.drawio.png and Plan.DRAWIO give
// "Plan", notes.txt.adoc "notes.txt"; other names lose their last
// extension; ".adoc" alone stays whole. The name's bytes are kept as they
// are, UTF-8 or not.
std::string export_file_stem(const std::filesystem::path& input);

// A page name as a part of a file name: its first 60 characters, control
// characters and / \ : * ? " < > | as "_", trimmed of white space and then
// of dots; "_" when nothing is left.
std::string clean_page_name(std::string_view page);

// "STEM.EXT", or "STEM - PAGE.EXT" for a page, beside the input; when that
// exists, "… 2.EXT", "… 3.EXT" and so on: the first that does not exist and
// is not the input itself.
std::filesystem::path export_output_path(const std::filesystem::path& input, ExportOp op,
                                         const std::optional<std::string>& page);

}  // namespace quendral
