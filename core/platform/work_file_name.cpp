#include "core/platform/work_file_name.h"

#include <algorithm>

#include "core/text/utf8_cut.h"

namespace quendral {
namespace {

// The most that next_atomic_temp_path adds: "." a process id of up to ten
// digits, "-", a counter of up to twenty, ".tmp".
constexpr std::size_t kTempEndingMost = 1 + 10 + 1 + 20 + 4;
constexpr std::size_t kLongestWorkName = LONGEST_FILE_NAME - kTempEndingMost;
constexpr std::string_view kShortened = "\u2026";
// An extension longer than this is no kind's: it is shortened with the rest.
constexpr std::size_t kLongestExtension = 16;

}  // namespace

std::string work_file_name(std::string_view name, std::string_view ending) {
  if (name.size() + ending.size() <= kLongestWorkName) return std::string(name) + std::string(ending);
  std::string_view extension;
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0 &&
                                               name.size() - dot <= kLongestExtension)
    extension = name.substr(dot);
  const std::size_t fixed = extension.size() + kShortened.size() + ending.size();
  const std::size_t room = kLongestWorkName > fixed ? kLongestWorkName - fixed : 0;
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  std::string out(stem.substr(0, utf8_cut(stem, std::min(room, stem.size()))));
  out += kShortened;
  out += extension;
  out += ending;
  return out;
}

}  // namespace quendral
