/*
 * Gets text out of a picture by running the external tesseract program. The extractor entry first
 * finds the program, then reads the head of the file to rule out unreadable files and camera
 * photos, and only then starts the costly run. The output is made valid UTF-8 and must pass the
 * word test, as recognition of a picture without text tends to yield stray characters.
 */
#include "core/extract/picture_text.h"

#include <cstdint>

#include "core/base/utf8.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/ocr_languages.h"
#include "core/platform/regular_file.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/text/letter_class.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::uint64_t kTesseractSeconds = 120;
constexpr std::size_t kTesseractOutput = 4194304;

// The first bytes of the file, at most CAMERA_CHECK_BYTES; none when it
// cannot be read.
std::optional<std::string> head_of(const std::string& path) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::string head(CAMERA_CHECK_BYTES, '\0');
  // Cut to the bytes really read, so that a short file is not judged with zero padding behind it.
  head.resize(read_file_at(*file, 0, head.data(), head.size()));
  return head;
}

}  // namespace

bool looks_like_words(std::string_view text) {
  int words = 0;
  for (std::string_view word : split_at_white_space(text)) {
    int letters = 0;
    // Counting stops at the third letter, which is all the test needs from a word.
    for (std::size_t at = 0; at < word.size() && letters < 3;) {
      const Utf8Sequence seq = decode_utf8_at(word, at);
      if (seq.length == 0) {
        // A broken byte counts as no letter and is stepped over alone.
        ++at;
        continue;
      }
      const char32_t c = seq.code_point;
      // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' (0x41) becomes 0x61.
      if ((c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || (c >= 0xAA && is_alphabetic(c))) ++letters;
      at += seq.length;
    }
    if (letters >= 3 && ++words >= 3) return true;
  }
  return false;
}

std::optional<std::string> tesseract_image_text(const std::filesystem::path& tesseract,
                                                const std::filesystem::path& picture) {
  std::optional<std::string> out =
      run_capture(tesseract.string(),
                  {picture.string(), "stdout", "-l", installed_ocr_languages(tesseract), "--psm", "3"},
                  kTesseractSeconds, kTesseractOutput);
  if (!out) return std::nullopt;
  std::string text = to_valid_utf8(*out);
  if (!looks_like_words(text)) return std::nullopt;
  return text;
}

EntryText extract_picture_text(const std::string& path, std::uint64_t) {
  const std::optional<std::filesystem::path> tesseract = find_program("tesseract");
  if (!tesseract) return std::nullopt;
  // Only a regular file is handed to tesseract, which would wait on a pipe.
  const std::optional<std::string> head = head_of(path);
  if (!head || is_camera_photo(*head)) return std::nullopt;
  return tesseract_image_text(*tesseract, path);
}

}  // namespace quendral
