#pragma once
// `quendral --disk`: the report of every place the program keeps things,
// and `--disk clear NAME|rebuildable`, which clears them, asking before
// anything outside the program's folder goes.

#include <cstdio>
#include <string>
#include <vector>

namespace quendral {

struct DiskCommandStreams {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// The arguments after "--disk"; gives the exit status: 0, 1 when a
// clearing failed, 2 for a refused form or name, or a configuration that
// cannot be loaded.
int disk_use_command(const std::vector<std::string>& args, DiskCommandStreams streams = {});

}  // namespace quendral
