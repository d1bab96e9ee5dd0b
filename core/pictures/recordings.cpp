/*
 * Tells recordings by their extension alone and measures their length through TagLib's C library,
 * which is loaded at run time. The functions are looked up once into a table that later calls
 * share. A missing library or function is no error to the caller: it only means that no length is
 * known.
 */
#include "core/pictures/recordings.h"

#include <string>

#include "core/fs/file_kinds.h"
#include "core/platform/regular_file.h"
#include "core/platform/shared_library.h"

namespace quendral {

namespace {

// Must stay in lower case, since the extension is lowered before it is compared.
constexpr std::string_view kRecordingExtensions[] = {"mp3", "m4a", "m4b", "aac", "wav", "ogg",  "oga",  "wma",  "aif",
                                                     "mp4", "m4v", "mov", "mkv", "avi", "flac", "opus", "aiff", "webm"};

// TagLib's C interface, as far as lengths go.
struct TagLibFile;
struct TagLibProperties;
// The functions are found by name only, so the compiler cannot check these signatures; they have
// to match the library's own header.
struct TagLibTable {
  TagLibFile* (*taglib_file_new)(const char*) = nullptr;
  int (*taglib_file_is_valid)(const TagLibFile*) = nullptr;
  const TagLibProperties* (*taglib_file_audioproperties)(const TagLibFile*) = nullptr;
  int (*taglib_audioproperties_length)(const TagLibProperties*) = nullptr;
  void (*taglib_file_free)(TagLibFile*) = nullptr;
};

// The static is filled on the first call, also when threads race for it, and a failure is kept as
// well, so the load is not tried again. One function not found makes the whole table unavailable.
const TagLibTable* taglib() {
  static const std::optional<TagLibTable> loaded = []() -> std::optional<TagLibTable> {
    TagLibTable t;
    const bool found = load_library_table("libtag_c.so.0", t, [](void* library, TagLibTable& table) {
      return find_library_function(library, "taglib_file_new", table.taglib_file_new) &&
             find_library_function(library, "taglib_file_is_valid", table.taglib_file_is_valid) &&
             find_library_function(library, "taglib_file_audioproperties", table.taglib_file_audioproperties) &&
             find_library_function(library, "taglib_audioproperties_length", table.taglib_audioproperties_length) &&
             find_library_function(library, "taglib_file_free", table.taglib_file_free);
    });
    if (!found) return std::nullopt;
    return t;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

bool is_recording_file(std::string_view path) {
  const std::string ext = file_extension_lowercase(path);
  for (std::string_view known : kRecordingExtensions)
    if (ext == known) return true;
  return false;
}

std::optional<std::uint64_t> recording_duration(std::string_view path) {
  // TagLib opens the file by its name, and knows its kind by the
  // extension: it is handed only a name that opens as a regular file (no
  // pipe or device to wait on).
  const std::string name(path);
  Result<RegularFile> file = open_regular(name);
  if (!file) return std::nullopt;
  const TagLibTable* lib = taglib();
  if (lib == nullptr) return std::nullopt;
  TagLibFile* opened = lib->taglib_file_new(name.c_str());
  if (opened == nullptr) return std::nullopt;
  std::optional<std::uint64_t> seconds;
  if (lib->taglib_file_is_valid(opened) != 0)
    if (const TagLibProperties* props = lib->taglib_file_audioproperties(opened)) {
      const int length = lib->taglib_audioproperties_length(props);
      // Zero or less leaves the answer empty, so a caller never gets a length of 0.
      if (length > 0) seconds = static_cast<std::uint64_t>(length);
    }
  lib->taglib_file_free(opened);
  return seconds;
}

}  // namespace quendral
