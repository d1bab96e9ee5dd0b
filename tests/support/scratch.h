#pragma once
// Test helpers: environment variables set for one test and put back after
// it, and a scratch folder removed at the end.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/environment_lock.h"

namespace quendral::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    std::lock_guard hold(environment_lock());
    for (const auto& [name, old] : saved_) {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ScopedEnv& set(const std::string& name, const std::string& value) {
    remember(name);
    std::lock_guard hold(environment_lock());
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
  }
  ScopedEnv& unset(const std::string& name) {
    remember(name);
    std::lock_guard hold(environment_lock());
    ::unsetenv(name.c_str());
    return *this;
  }
  // `folder` searched first for programs, before the PATH the test began
  // with: where a test puts its stand-ins for outside programs.
  ScopedEnv& prepend_path(const std::filesystem::path& folder) {
    const char* path = std::getenv("PATH");
    return set("PATH", folder.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  // HOME at `home` and no XDG folder variables.
  ScopedEnv& only_home(const std::string& home) {
    return set("HOME", home).unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME").unset("XDG_CACHE_HOME");
  }

 private:
  void remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh folder, under the system's temporary folder or under `base`,
// removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string tmpl = (base / "quendral-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

}  // namespace quendral::testing
