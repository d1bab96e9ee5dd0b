#pragma once
// The text of a presentation: an OpenDocument presentation ("content.xml"
// and the content of every embedded object) or an Office Open XML one
// (every slide in slide-number order, each followed by the diagrams,
// charts, notes, comments and drawings its relationships name). Every part
// is charged to one budget of decompressed bytes for the whole document,
// at least 64 bytes a part, so that many tiny parts or highly compressed
// ones stop the document early.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/extract/text_sink.h"
#include "core/extract/zip_package.h"

namespace quendral {

// The document budgets of the presentation entry and of the indexer.
inline constexpr std::uint64_t PRESENTATION_PREVIEW_BUDGET = 67108864;  // 64 MiB
inline constexpr std::uint64_t PRESENTATION_INDEX_BUDGET = 4294967296;  // 4 GiB

// True when the file opened as a ZIP package (whatever text was found);
// false when it cannot be opened, is larger than `largest_size` or is no
// ZIP archive.
bool extract_slides(const std::string& path, std::uint64_t largest_size, std::uint64_t budget, TextSink& sink);

// The text without the placeholders "<number>", "<count>" and
// "<slide-name>" of slide templates, each removed everywhere.
std::string strip_slide_placeholders(std::string_view text);

// Reads one part into the sink and charges it to `budget`; whether reading
// may go on (budget left and the sink within DOCUMENT_TEXT_CAP).
bool read_package_part_text(TextSink& sink, ZipPackage& package, std::string_view part, std::uint64_t& budget);

// Reads a part and, while `depth` allows, the related parts its
// relationships name; whether reading may go on.
bool read_slide_with_related(TextSink& sink, ZipPackage& package, std::string_view part, std::uint64_t& budget,
                             int depth);

}  // namespace quendral
