#pragma once
// A UCI chess engine as a child process: started on this machine or in a
// container without network, in a process group of its own, the handshake
// read (its name and the options it offers), its output delivered line by
// line by a reader thread, and the engine ended with its whole group (and
// its container). From its start to its end it stands among the running
// engines (running_engines.h), which the program's end ends. Everything
// here blocks the calling job's thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/channel.h"
#include "core/base/result.h"
#include "core/engine/uci_lines.h"
#include "core/games/engine_options.h"

namespace quendral {

// An engine program on this machine, started without arguments.
struct InstalledEngine {
  std::string program;
  bool operator==(const InstalledEngine&) const = default;
};

// The engine image run by a container runtime.
struct ContainerEngine {
  std::string runtime;  // the runtime program
  std::string image;
  bool operator==(const ContainerEngine&) const = default;
};

using EngineCommand = std::variant<InstalledEngine, ContainerEngine>;

// True when the caller wants to give up.
using StopTest = std::function<bool()>;

// One output line of the engine (without its line end), or the read error
// of a line that is no UTF-8.
using EngineOutput = Result<std::string>;

struct EngineProcess;

struct UciEngine {
  UciEngine();
  UciEngine(UciEngine&&) noexcept;
  UciEngine& operator=(UciEngine&&) noexcept;
  ~UciEngine();

  Receiver<EngineOutput> lines;
  std::string name;  // after "id name"; empty when the engine sent none
  std::vector<EngineOption> options;
  std::optional<std::string> container_runtime;
  std::optional<std::string> container_name;
  std::unique_ptr<EngineProcess> process;

  bool in_container() const { return container_name.has_value(); }
  pid_t pid() const;
  // Writes all of `text` to the engine's input.
  Status send(std::string_view text);
};

inline constexpr std::size_t kMaxEngineOptions = 1000;
inline constexpr std::chrono::seconds kHandshakeTime{30};

// The process command that starts the engine (the container's name is
// given for a container engine).
struct ProcessCommand;
ProcessCommand engine_process_command(const EngineCommand& command, const std::string& container_name);

// "quendral-stockfish-<pid>-<n>", n counting the container engines started by
// this process from 0.
std::string next_engine_container_name();

// Starts the engine and completes the UCI handshake within `handshake`.
// Every failure after the start ends the engine before it returns.
Result<UciEngine> start_uci_engine(const EngineCommand& command, const StopTest& stop,
                                   std::chrono::milliseconds handshake = kHandshakeTime);

// The next line before `deadline`; the stop test is asked at least every
// 100 ms. Errors: stopped, "chess.engine_failed" when the time runs out or
// the engine's output ends, or the reader's error.
Result<std::string> next_engine_line(Receiver<EngineOutput>& lines, std::chrono::steady_clock::time_point deadline,
                                     const StopTest& stop);

// Ends the engine: "quit", about 200 ms to leave, then its process group is
// killed; a container engine's container is killed too. Never fails.
void quit_engine(UciEngine engine);

// Whether the error is the "chess.engine_failed" of a silent engine.
bool is_engine_failed(const Error& error);

}  // namespace quendral
