#pragma once
// The name of a file a view writes into a work folder after the file it
// shows ("report.xlsx" → "report.xlsx.txt"). A name may take all 255 bytes a
// file system allows, so the name and its ending would not fit: the name is
// then shortened in its middle (marked with "…"), keeping its extension, so
// that the written file, and the temporary name it is written under, can be
// made, and the viewer still tells the kind by the name.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

// The longest name in a folder that most file systems allow, in bytes.
inline constexpr std::size_t LONGEST_FILE_NAME = 255;

// `name` followed by `ending`; shortened as said above (cut at a UTF-8
// character boundary) when, with the temporary ending of an atomic write,
// it would pass LONGEST_FILE_NAME bytes.
std::string work_file_name(std::string_view name, std::string_view ending);

}  // namespace quendral
