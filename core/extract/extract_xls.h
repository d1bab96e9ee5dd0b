#pragma once
// The reader of workbook files that are not plain text: a compound file is
// read as a legacy workbook; a ZIP package goes to the OpenDocument reader
// and, when it has no "content.xml", to the Office Open XML reader.

#include <cstdint>
#include <string>

#include "core/extract/text_sink.h"

namespace quendral {

enum class WorkbookSniff {
  Other = 0,       // neither signature
  Workbook = 1,    // a ZIP package or a compound file
  Unreadable = 2,  // the file cannot be opened or read
};

// Looks at up to 8 bytes: "PK", or the whole compound-file signature.
WorkbookSniff sniff_workbook(const std::string& path);

// True when the file was read as a workbook (also without text); false
// when it cannot be opened, is larger than `limit`, has neither signature,
// has no usable workbook stream, is encrypted in a way this reader cannot
// undo, or is a ZIP package that is no workbook. Packages are read within
// 256 MiB of parts (64 MiB a part) for a sink without a consumer, 4 GiB
// for one with a consumer (the indexer).
bool extract_xls(const std::string& path, std::uint64_t limit, TextSink& sink);

}  // namespace quendral
