#pragma once
// A UCI engine for tests: a shell script that answers "uci" with the
// handshake in `handshake` (its own lines, "uciok" included or not),
// "isready" with "readyok", the n-th "go" with the lines in `go.n` when that
// file is there, else in `go` (when that one is), "quit" by leaving; every
// line it is sent goes into `input.log`.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch.h"

namespace quendral::testing {

class FakeUciEngine {
 public:
  explicit FakeUciEngine(const std::string& handshake = "id name Fake 1.2\nuciok\n") {
    write("handshake", handshake);
    write_program(program(), "#!/bin/sh\n"
                             "here='" + dir_.path().string() + "'\n"
                             "n=0\n"
                             "while IFS= read -r line; do\n"
                             "  printf '%s\\n' \"$line\" >> \"$here/input.log\"\n"
                             "  case \"$line\" in\n"
                             "    uci) cat \"$here/handshake\" ;;\n"
                             "    isready) echo readyok ;;\n"
                             "    go*) [ -f \"$here/go_delay\" ] && sleep \"$(cat \"$here/go_delay\")\"; n=$((n+1)); if [ -f \"$here/go.$n\" ]; then cat \"$here/go.$n\"; elif [ -f \"$here/go\" ]; then cat \"$here/go\"; fi ;;\n"
                             "    quit) exit 0 ;;\n"
                             "  esac\n"
                             "done\n");
  }
  std::filesystem::path program() const { return dir_ / "engine"; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void write_program(const std::filesystem::path& path, const std::string& script) {
    std::ofstream(path, std::ios::binary) << script;
    ::chmod(path.c_str(), 0755);
  }

 private:
  ScratchDir dir_;
};

}  // namespace quendral::testing
