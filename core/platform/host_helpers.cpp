/*
 * Answers the two questions a sandboxed or AppImage run has about its host: how to start a program
 * there, and which file the user launched.
 */
#include "core/platform/host_helpers.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "core/platform/environment_lock.h"

namespace quendral {

ProcessCommand flatpak_host_command(const std::string& program) {
  ProcessCommand command("flatpak-spawn");
  command.arg("--host").arg("--watch-bus").arg(program);
  return command;
}

std::optional<std::filesystem::path> running_appimage() {
  // Covers the copy into the path as well, because getenv's pointer may not outlive a change to
  // the environment.
  std::lock_guard hold(environment_lock());
  const char* appimage = std::getenv("APPIMAGE");
  if (appimage == nullptr || *appimage == '\0') return std::nullopt;
  return std::filesystem::path(appimage);
}

Result<std::filesystem::path> appimage_path() {
  // Asked first because inside an AppImage /proc/self/exe names the executable in the mounted
  // image, which is gone once the program ends.
  if (std::optional<std::filesystem::path> appimage = running_appimage()) return *appimage;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error::os(ec.value(), "/proc/self/exe");
  return self;
}

}  // namespace quendral
