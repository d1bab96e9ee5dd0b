#pragma once
// A child process before it starts: program, arguments, changes to the
// inherited environment, working folder, what its standard streams are
// joined to and which process group it joins. Built by host_command and
// low_priority_command (host_command.h), started by spawn (child_process.h).

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quendral {

enum class StdioMode {
  Inherit,  // the parent's own stream
  Null,     // the null device
  Pipe,     // a pipe whose other end the parent holds
};

struct ProcessCommand {
  // A path, or a bare name that is looked up on PATH when the child starts.
  std::string program;
  std::vector<std::string> args;
  // Ordered by name: a value sets the variable, nullopt removes it. The child
  // starts with the parent's environment with these changes applied.
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::filesystem::path> cwd;
  StdioMode stdin_mode = StdioMode::Inherit;
  StdioMode stdout_mode = StdioMode::Inherit;
  StdioMode stderr_mode = StdioMode::Inherit;
  // When set, standard error goes to this descriptor of the parent (which
  // stays the parent's to close) in place of stderr_mode.
  std::optional<int> stderr_fd;
  // 0 makes the child the leader of a new group whose id is its own pid.
  std::optional<pid_t> process_group;

  ProcessCommand() = default;
  explicit ProcessCommand(std::string prog) : program(std::move(prog)) {}

  ProcessCommand& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
  ProcessCommand& set_env(const std::string& name, std::string value) {
    env[name] = std::move(value);
    return *this;
  }
  ProcessCommand& remove_env(const std::string& name) {
    env[name] = std::nullopt;
    return *this;
  }
};

}  // namespace quendral
