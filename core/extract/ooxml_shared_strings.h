#pragma once
// The shared-string table of an Office Open XML workbook, in its XML form
// (sharedStrings.xml) and its binary form (sharedStrings.bin).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/extract/byte_reader.h"
#include "core/extract/shared_string_table.h"
#include "core/extract/xml_pull_reader.h"

namespace quendral {

// Collection stops after this many strings, or after the string that
// brings their total size past 64 MiB.
inline constexpr std::size_t SHARED_STRING_LIMIT = 1048576;
inline constexpr std::uint64_t SHARED_STRING_BYTES = 67108864;

struct SharedStringsWalk {
  std::string current;
  bool collecting = false;  // inside a "t" element
  bool phonetic = false;    // inside an "rPh" element: a reading guide
  std::uint64_t total = 0;  // bytes of the strings listed
};

// The XML walk's handler: rich-text runs of a string joined, phonetic
// guides left out, escapes decoded; whether the walk goes on.
bool shared_strings_event(SharedStringsWalk& walk, SharedStringTable& list, const XmlEvent& event);

SharedStringTable read_shared_strings(bool binary, ByteReader& input);

}  // namespace quendral
