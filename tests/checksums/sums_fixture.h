#pragma once
// A scratch folder for the checksum, split and join work, with helpers to
// fill it, to run Debian's checksum programs in it and to record progress.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "core/checksums/progress.h"
#include "core/platform/child_process.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral::testing {

class SumsFolder : public ::testing::Test {
 protected:
  std::filesystem::path at(const std::string& name) const { return dir / name; }
  void put(const std::string& name, const std::string& bytes) const { write_file(dir / name, bytes); }
  std::string get(const std::string& name) const { return read_file(dir / name); }

  // Runs `program` with `args` in the folder: its exit code and output.
  std::pair<int, std::string> run(const std::string& program, std::vector<std::string> args) const {
    ProcessCommand c(program);
    c.args = std::move(args);
    c.cwd = dir.path();
    auto r = spawn_with_pipes(c, 60, 1 << 20);
    EXPECT_TRUE(r.ok()) << program;
    if (!r.ok()) return {-1, {}};
    return {WIFEXITED(r->status) ? WEXITSTATUS(r->status) : -1, r->out + r->err};
  }

  // The first 64 hex digits `program` prints for the file `name` (after
  // the backslash that begins the line of a name it escapes).
  std::string digest_by(const std::string& program, const std::string& name) const {
    const std::string out = run(program, {name}).second;
    return out.substr(out.starts_with('\\') ? 1 : 0, 64);
  }

  ScratchDir dir;
  std::vector<ChecksumProgress> reports;
  ProgressSink record = [this](const ChecksumProgress& p) { reports.push_back(p); };
};

}  // namespace quendral::testing
