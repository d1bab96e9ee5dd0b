#pragma once
// Word-processing documents that are ZIP packages of XML parts: Office Open
// XML (docx, docm, dotx) and OpenDocument text (odt, ott). The body comes
// first, then headers, footers, notes and comments (embedded objects
// last), each part within one budget of decompressed XML, 100 parts and 20
// seconds. Encrypted OpenDocument files are refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/extract/text_sink.h"

namespace quendral {

inline constexpr std::size_t WORD_PART_LIMIT = 100;
inline constexpr std::uint64_t WORD_XML_BUDGET = 16777216;             // held whole
inline constexpr std::uint64_t WORD_STREAMED_XML_BUDGET = 4294967296;  // to a consumer

// Reads the document into `sink`; false when it cannot be opened as a ZIP
// package (missing, over `limit`, not ZIP) or is an encrypted OpenDocument
// file. True with whatever text was found; `sink.over_time` tells that the
// text stops at the deadline.
bool extract_word_document(const std::string& path, std::uint64_t limit, TextSink& sink);

// Natural order of part names: digits compare as numbers, so "header2"
// comes before "header10".
bool natural_name_less(std::string_view a, std::string_view b);

}  // namespace quendral
