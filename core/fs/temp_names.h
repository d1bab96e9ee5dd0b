#pragma once

// The names of the temporary items a writer makes beside its target while
// the item is incomplete, and the recorder each such folder is told to, so
// that a later start can remove what a killed run left.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quendral {

// Temporary names. A file copy: "." + name + ".quendral-tmp-" + pid + "-" +
// counter. A staged folder: the same followed by "-" + the sub-second
// nanoseconds of the clock. The name part is shortened when the whole would
// not fit in one path component.
std::string file_temp_name(std::string_view target_name, long pid, std::uint64_t counter);
std::string folder_temp_name(std::string_view target_name, long pid, std::uint64_t counter, std::uint64_t nanos);
// The counter value the next temporary file name will take.
std::uint64_t peek_file_temp_counter();
// A temporary file name for `target_name` of this process, with the next
// counter value: the name any writer of a new file beside its target takes
// while the file is incomplete.
std::string next_file_temp_name(std::string_view target_name);

// Told each folder that is about to receive a temporary item, so that a
// later start can clean up after a killed run (the program's job records it
// in the staging journal: register_temp_folder, core/fs/temp_registry.h).
using TempFolderRecorder = std::function<void(const std::filesystem::path& folder)>;

// The recorder of the calling thread's copies for the length of a scope,
// like the thread's stop flag: the job that copies gives its own. A thread
// without one records nothing.
class TempFolderRecording {
 public:
  explicit TempFolderRecording(TempFolderRecorder recorder);
  ~TempFolderRecording();
  TempFolderRecording(const TempFolderRecording&) = delete;
  TempFolderRecording& operator=(const TempFolderRecording&) = delete;

 private:
  TempFolderRecorder previous_;
};

// Hands `folder` to the calling thread's recorder, if it has one.
void record_temp_folder(const std::filesystem::path& folder);

}  // namespace quendral
