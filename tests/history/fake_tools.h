#pragma once
// Fake system tools for the tests of ZFS and package places: scripts put on
// the PATH in front of everything else, and a mount table of the tests' own
// that says a scratch folder is a ZFS dataset (handed to what reads it:
// `mount_table()`).

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/history/mount_table.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral::testing {

class FakeTools {
 public:
  FakeTools() { env_.prepend_path(bin_.path()); }

  // A program named `name` that runs the shell script `body`.
  void add(const std::string& name, const std::string& body) {
    write_file(bin_ / name, "#!/bin/sh\n" + body);
    ::chmod((bin_ / name).c_str(), 0755);
  }

  // A mount table in which `folder` is the mount point of `dataset` on zfs.
  void mount_zfs(const std::filesystem::path& folder, const std::string& dataset) {
    struct stat st {};
    ::stat(folder.c_str(), &st);
    const std::string line = "36 25 " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
                             " / " + folder.string() + " rw,relatime shared:1 - zfs " + dataset + " rw,xattr\n";
    write_file(bin_ / "mountinfo", "22 1 1023:1023 / /elsewhere rw - ext4 /dev/sdz1 rw\n" + line);
  }
  // The tests' mount table: without mount_zfs, the kernel's.
  std::filesystem::path mount_table() const {
    return std::filesystem::exists(bin_ / "mountinfo") ? bin_ / "mountinfo" : history::kKernelMountTable;
  }

 private:
  ScratchDir bin_;
  ScopedEnv env_;
};

}  // namespace quendral::testing
