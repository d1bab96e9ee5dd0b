/*
 * Writes the input to a file, spawns the binary with its streams opened on files in the scratch
 * folder, waits for it to end and reads both output files back. Files rather than pipes let the
 * child write much output without blocking while nobody reads. Runs that share a scratch folder
 * overwrite each other's files, so they must not overlap.
 */
#pragma once
// Runs the built program as a user would: exactly the given environment,
// a chosen current folder, and standard input from a given text.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_io.h"

namespace quendral::testing {

struct ProgramOutcome {
  // Stays -1 when the program could not be started.
  int status = -1;
  std::string out;
  std::string err;
};

// `scratch` holds the files standing for the three streams.
inline ProgramOutcome run_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                  const std::filesystem::path& scratch, const std::string& input = {}) {
  const auto in = scratch / "stdin";
  const auto out = scratch / "stdout";
  const auto err = scratch / "stderr";
  write_file(in, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in order, so the opens above still resolve against the caller's folder.
  posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
  std::vector<std::string> argv_text = {QUENDRAL_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers borrow the strings' buffers, so the text list must be complete first and
  // outlive the spawn.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  ProgramOutcome result;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, QUENDRAL_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "could not start " << QUENDRAL_BINARY;
    return result;
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // Exit code 3 gives 3; death by signal 9 gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = read_file(out);
  result.err = read_file(err);
  return result;
}

}  // namespace quendral::testing
