#pragma once
// A stand-in for podman or docker written by a test: a shell script that
// appends every call's arguments (one per line, after a "--" line) to a log
// in one write
// and answers each subcommand with the test's own shell text. No real
// container runtime is ever started.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quendral::testing {

class FakeRuntime {
 public:
  // `answers`: first argument -> shell text run for it ("info" answers
  // "false" unless given).
  FakeRuntime(const std::filesystem::path& folder, const std::string& name,
              std::map<std::string, std::string> answers = {})
      : path_(folder / name), log_(folder / (name + ".log")) {
    answers.try_emplace("info", "echo false");
    std::ofstream script(path_);
    // One write per call: calls that run at the same time (a probe beside
    // a pull) must not interleave their lines in the log.
    script << "#!/bin/sh\nrecord=--\nfor a in \"$@\"; do record=\"$record\n$a\"; done\nprintf '%s\\n' \"$record\" >> '"
           << log_.string() << "'\ncase \"$1\" in\n";
    for (const auto& [word, body] : answers) script << "  " << word << ") " << body << " ;;\n";
    script << "esac\n";
    script.close();
    ::chmod(path_.c_str(), 0755);
  }

  const std::filesystem::path& path() const { return path_; }

  // Every call's arguments, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      if (line == "--") out.emplace_back();
      else if (!out.empty()) out.back().push_back(line);
    }
    return out;
  }

  // The calls whose first argument is `word`.
  std::vector<std::vector<std::string>> calls_of(const std::string& word) const {
    std::vector<std::vector<std::string>> out;
    for (auto& call : calls())
      if (!call.empty() && call.front() == word) out.push_back(call);
    return out;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path log_;
};

}  // namespace quendral::testing
