/*
 * Builds the hidden names under which incomplete items are written, and passes their folders to a
 * recorder. The file counter is shared by the whole process, while the recorder belongs to one
 * thread and is swapped in and out by a scope object.
 */
#include "core/fs/temp_names.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/base/utf8.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_file_counter{0};
thread_local TempFolderRecorder t_temp_folder_recorder;

constexpr std::size_t kMaxNameBytes = 255;

// "." + name + suffix, the name cut at a character boundary so that the
// whole stays one valid path component.
std::string temp_name(std::string_view target_name, const std::string& suffix) {
  std::string name = to_valid_utf8(target_name);
  // The leading dot takes one byte: a suffix of 30 leaves 255 - 1 - 30 = 224 for the name. The min
  // keeps the unsigned subtraction from wrapping on an oversized suffix.
  std::size_t room = kMaxNameBytes - 1 - std::min(suffix.size(), kMaxNameBytes - 1);
  if (name.size() > room) {
    // name[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's start, so no half character remains.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + suffix;
}

}  // namespace

std::string file_temp_name(std::string_view target_name, long pid, std::uint64_t counter) {
  return temp_name(target_name, ".quendral-tmp-" + std::to_string(pid) + "-" + std::to_string(counter));
}

std::string folder_temp_name(std::string_view target_name, long pid, std::uint64_t counter, std::uint64_t nanos) {
  return temp_name(target_name, ".quendral-tmp-" + std::to_string(pid) + "-" + std::to_string(counter) + "-" +
                                    std::to_string(nanos));
}

std::uint64_t peek_file_temp_counter() { return g_file_counter.load(); }

std::string next_file_temp_name(std::string_view target_name) {
  return file_temp_name(target_name, static_cast<long>(::getpid()), g_file_counter.fetch_add(1));
}

// The earlier recorder is kept and put back by the destructor, so scopes may nest but must end in
// reverse order on the same thread.
TempFolderRecording::TempFolderRecording(TempFolderRecorder recorder)
    : previous_(std::exchange(t_temp_folder_recorder, std::move(recorder))) {}

TempFolderRecording::~TempFolderRecording() { t_temp_folder_recorder = std::move(previous_); }

void record_temp_folder(const fs::path& folder) {
  if (t_temp_folder_recorder) t_temp_folder_recorder(folder);
}

}  // namespace quendral
