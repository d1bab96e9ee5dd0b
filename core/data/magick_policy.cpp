/*
 * Builds the text of an ImageMagick policy and keeps it as policy.xml in the program's cache
 * folder. The extension lists below are joined by coder_list into the one pattern that
 * magick_policy_text opens for reading and writing. write_magick_policy compares that text with
 * the file on disk, writes only when they differ, and returns the folder.
 */
#include "core/data/magick_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "core/platform/atomic_write.h"
#include "core/platform/kept_file.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 12> kCommonPictures = {"jpg", "jpeg", "png", "webp", "gif", "bmp",
                                                              "tif", "tiff", "avif", "jxl", "psd", "tga"};
constexpr std::array<std::string_view, 2> kHeifPictures = {"heic", "heif"};
constexpr std::array<std::string_view, 13> kOtherPictures = {"xcf", "dpx", "cin", "fits", "fts", "sgi", "sun",
                                                             "ras", "xwd", "pict", "pct", "miff", "wbmp"};
constexpr std::array<std::string_view, 22> kCameraPictures = {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf",
                                                              "sr2", "orf", "rw2", "raf", "pef", "srw", "x3f", "erf",
                                                              "kdc", "dcr", "mrw", "3fr", "iiq", "rwl"};

// The limit for reading the kept file back. The generated text has to stay below it to be compared
// whole.
constexpr std::uint64_t kPolicyCap = 65536;

// Upper-cases the extensions, sorts them, drops doubles and joins them with commas and no spaces:
// "3FR,ARW,AVIF,BMP" and so on. Sorting first is needed because std::unique removes only
// neighbours; it also keeps the text the same when a list is reordered.
std::string coder_list() {
  std::vector<std::string> names;
  auto add = [&names](const auto& list) {
    for (std::string_view ext : list) {
      std::string upper(ext);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.push_back(std::move(upper));
    }
  };
  add(kCommonPictures);
  add(kHeifPictures);
  add(kOtherPictures);
  add(kCameraPictures);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

}  // namespace

std::string magick_policy_text() {
  std::string text = "<policymap>\n";
  auto line = [&text](std::string_view attributes) { text += "  <policy " + std::string(attributes) + "/>\n"; };
  line(R"(domain="delegate" rights="none" pattern="*")");
  // Order matters: where several rules match, ImageMagick goes by the last. All coders are closed
  // here and the listed ones opened again by the next line; swapped, nothing could be read.
  line(R"(domain="coder" rights="none" pattern="*")");
  line(R"(domain="coder" rights="read|write" pattern="{)" + coder_list() + R"(}")");
  line(R"(domain="path" rights="none" pattern="@*")");
  line(R"(domain="resource" name="memory" value="1GiB")");
  line(R"(domain="resource" name="map" value="2GiB")");
  line(R"(domain="resource" name="disk" value="4GiB")");
  line(R"(domain="resource" name="area" value="256MP")");
  line(R"(domain="resource" name="width" value="32KP")");
  line(R"(domain="resource" name="height" value="32KP")");
  line(R"(domain="resource" name="time" value="300")");
  text += "</policymap>\n";
  return text;
}

Result<fs::path> write_magick_policy() {
  std::optional<fs::path> cache = app_cache_dir();
  if (!cache) return Error::message("err.no_cache_folder");
  const fs::path folder = *cache / "magick";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  const fs::path file = folder / "policy.xml";
  const std::string text = magick_policy_text();
  // A file that is missing, cannot be read or differs is written anew. A failed read is not
  // returned as an error, only a failed write.
  Result<std::optional<std::string>> present = read_kept_file(file, kPolicyCap, KeptFileLinks::Refuse);
  if (present && *present && **present == text) return folder;
  if (Status written = write_file_atomically(file, text, false); !written) return std::move(written).error();
  return folder;
}

}  // namespace quendral
