#include "core/tools/tool_temp_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/platform/host_command.h"

namespace quendral {

Status keep_tool_temp_files_in(ProcessCommand& command, const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Error::os(errno, folder.string());
  // Python's tempfile, and the programs it starts, look at all three.
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) command.set_env(name, folder.string());
  command = forward_env_to_host(command);
  return {};
}

}  // namespace quendral
