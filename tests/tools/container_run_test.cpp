/*
 * Checks how a container command is built, limited, run and ended, and how pipe output is capped.
 * container_run_command makes the arguments up to the image, the test appends the image, and
 * run_container carries the command out against a FakeRuntime that records its calls. A refusal
 * found by probe_container_runtime is remembered for that runtime and changes what add_limit_args
 * and container_run_command give afterwards. For that reason the probe tests build their runtimes
 * in fresh scratch folders. Tests that give files to other users need root and are skipped without
 * it.
 */
#include "core/tools/container_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/tools/tool_kinds.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

using testing::FakeRuntime;
using testing::ScratchDir;
using Args = std::vector<std::string>;

// The input as a real user's file: owned by 1001:1001, in a folder with a blank.
std::filesystem::path tool_input_owned_by(const ScratchDir& dir, uid_t uid, gid_t gid) {
  std::filesystem::create_directories(dir / "a b");
  const auto input = dir / "a b" / "x.pdf";
  std::ofstream(input) << "%PDF-1.4\n";
  // Changing the owner needs root; on failure the empty path is returned, so callers check for
  // root before they use this helper.
  if (::chown(input.c_str(), uid, gid) != 0) return {};
  return input;
}

TEST(ContainerRun, TheCommandHeadCarriesEveryGuardRailInItsOrder) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to user 1001 needs root";
  ScratchDir dir;
  FakeRuntime podman(dir.path(), "podman");
  const auto input = tool_input_owned_by(dir, 1001, 1001);
  const std::string name = container_name_for("probe");
  ProcessCommand command = container_run_command("podman", podman.path(), name, input, "/in/in.pdf", std::nullopt);
  command.arg("img");
  ASSERT_TRUE(run_container(command, podman.path(), name, 30, 4096));

  const auto runs = podman.calls_of("run");
  ASSERT_EQ(runs.size(), 1u);
  // The order matters to the runtime: what follows the image would be passed to the tool inside,
  // so "img" has to come last. The user is the owner of the input here because there is no output
  // folder.
  const Args expected{"run", "--rm", "-i", "--network=none", "--security-opt", "label=disable", "--name", name,
                      "--read-only", "--tmpfs", "/tmp:rw,size=1g", "--memory=3g", "--pids-limit=256",
                      "--cap-drop=ALL", "--security-opt", "no-new-privileges", "--mount",
                      "type=bind,\"source=" + input.string() + "\",target=/in/in.pdf,readonly", "--user",
                      "1001:1001", "-e", "HOME=/tmp", "img"};
  EXPECT_EQ(runs[0], expected);
  // rfind with position 0 tests for a prefix. The process id is part of the name, and what follows
  // the last dash is left open.
  EXPECT_EQ(name.rfind("quendral-probe-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
}

TEST(ContainerRun, AnOutputFolderIsTheOneWritableMountAndItsOwnerRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  ScratchDir dir;
  FakeRuntime docker(dir.path(), "docker");
  const auto input = tool_input_owned_by(dir, 1001, 1001);
  const auto out = dir / "out";
  std::filesystem::create_directory(out);
  // The output folder gets an owner other than the input's 1001, so the expected 1002:1002 proves
  // which of the two decides. Were the tool run as 1001, it could not be counted on to write to
  // /out.
  ASSERT_EQ(::chown(out.c_str(), 1002, 1002), 0);
  const Args args = container_run_command("docker", docker.path(), "n", input, "/in/in.pdf", out).args;
  // The last eight arguments are two mounts, the user and the HOME setting, two words each; no
  // image has been appended yet.
  const Args tail(args.end() - 8, args.end());
  EXPECT_EQ(tail, (Args{"--mount", "type=bind,\"source=" + input.string() + "\",target=/in/in.pdf,readonly",
                        "--mount", "type=bind,\"source=" + out.string() + "\",target=/out", "--user", "1002:1002",
                        "-e", "HOME=/tmp"}));
  // The input of a user that cannot be read leaves the identity out rather than guess.
  const Args none = container_run_command("docker", docker.path(), "n", dir / "gone", "/in/x", std::nullopt).args;
  EXPECT_EQ(std::count(none.begin(), none.end(), "--user"), 0);
}

TEST(ContainerRun, MountValuesQuoteTheSourceAndDoubleItsQuotes) {
  struct Case {
    std::string host, inside;
    bool read_only;
    std::string value;
  };
  // The mount value is read as comma-separated fields, so the source field is quoted to keep the
  // comma in /w/a,b from splitting it. Quotes inside are doubled: the path ending in hi" closes
  // with three quotes, two for its own and one for the field.
  const Case cases[] = {
      {"/home/a b/x.pdf", "/in/in.pdf", true, "type=bind,\"source=/home/a b/x.pdf\",target=/in/in.pdf,readonly"},
      {"/w/say \"hi\"", "/out", false, "type=bind,\"source=/w/say \"\"hi\"\"\",target=/out"},
      {"/w/a,b", "/in/x", true, "type=bind,\"source=/w/a,b\",target=/in/x,readonly"},
  };
  for (const Case& c : cases) EXPECT_EQ(bind_mount_arg(c.host, c.inside, c.read_only), c.value) << c.host;
}

TEST(ContainerRun, AProbeThatNamesMemoryMaxDropsBothLimitsForThatRuntime) {
  ScratchDir dir;
  FakeRuntime podman(dir.path(), "podman",
                     {{"run", "echo 'Error: crun: opening file `memory.max` for writing: No such file' >&2; exit 126"}});
  // False means that the runtime cannot apply the limits, not that it cannot run containers.
  EXPECT_FALSE(probe_container_runtime(podman.path(), "a:1"));
  // Asked once: the answer is kept, and any image of this runtime runs unbounded.
  EXPECT_FALSE(probe_container_runtime(podman.path(), "a:1"));
  EXPECT_EQ(podman.calls_of("run").size(), 1u);
  // The probe runs "true" under small limits, and --pull=never keeps a mere check from starting a
  // download.
  EXPECT_EQ(podman.calls_of("run")[0],
            (Args{"run", "--rm", "--pull=never", "--network=none", "--memory=64m", "--pids-limit=16", "--entrypoint",
                  "true", "a:1"}));
  // Just the memory and process limits go; the read-only root, the dropped capabilities and the
  // other guards stay.
  const Args unbounded{"--read-only", "--tmpfs", "/tmp:rw,size=1g", "--cap-drop=ALL", "--security-opt",
                       "no-new-privileges"};
  EXPECT_EQ(add_limit_args(podman.path()), unbounded);
  // The kind given here is "docker", yet the remembered answer still applies, because it belongs
  // to the runtime's path.
  const Args head = container_run_command("docker", podman.path(), "n", dir.path(), "/in/x", std::nullopt).args;
  // Eight arguments come first, from "run" to the container name, and the six unbounded ones
  // follow.
  EXPECT_EQ(Args(head.begin() + 8, head.begin() + 14), unbounded);
}

TEST(ContainerRun, OnlyADefiniteCgroupRefusalDecides) {
  struct Case {
    const char* what;
    std::string answer;
  };
  // Words about cgroups are not enough: if the same message reports a missing image, the limits
  // were not what failed. Taking it as a refusal would drop them for later runs without need.
  const Case cases[] = {
      {"cgroup words and a missing image", "echo 'cgroup v2: Error: image not known' >&2; exit 125"},
      {"controller words and no such image", "echo 'pids.max controller: No such image: x' >&2; exit 125"},
      {"another failure", "echo 'permission denied' >&2; exit 1"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    FakeRuntime podman(dir.path(), "podman", {{"run", c.answer}});
    EXPECT_TRUE(probe_container_runtime(podman.path(), "b:1")) << c.what;
    EXPECT_TRUE(probe_container_runtime(podman.path(), "b:1")) << c.what;
    // Two probes make two runs, which shows that an undecided answer is asked for again.
    EXPECT_EQ(podman.calls_of("run").size(), 2u) << c.what << ": nothing may be kept";
    EXPECT_EQ(add_limit_args(podman.path()), hardened_run_args(true)) << c.what;
  }
}

// Waits up to about two seconds, 100 rounds of 20 ms, since a killed process may take a moment to
// vanish. One that has ended but was not yet collected by its parent, state Z, counts as gone too.
bool tool_process_gone(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!stat || !std::getline(stat, text)) return true;
    // The process name stands in parentheses and may itself hold blanks or parentheses, so the
    // last one is the mark to go by. In "42 (sleep) Z 1" it is at index 9 and the state at 11.
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ContainerRun, ARunPastItsDeadlineLeavesNothingRunning) {
  ScratchDir dir;
  const auto pids = dir / "pids";
  // The shell starts a child, writes its own process id and the child's, and waits. Ending the
  // shell alone would leave the sleep running, which is the case this test is after.
  FakeRuntime podman(dir.path(), "podman",
                     {{"run", "sleep 300 & echo $$ $! > '" + pids.string() + "'; wait"}});
  const auto input = dir / "in.txt";
  std::ofstream(input) << "x";
  const std::string name = container_name_for("test");
  ProcessCommand command = container_run_command("docker", podman.path(), name, input, "/in/in.txt", std::nullopt);
  command.arg("img");
  Result<CapturedOutput> ran = run_container(command, podman.path(), name, 1, 4096);
  ASSERT_FALSE(ran);
  EXPECT_TRUE(is_took_too_long(ran.error()));
  pid_t client = 0, tool = 0;
  std::ifstream(pids) >> client >> tool;
  // Zero would mean the script was ended before it wrote its ids, and the checks below would then
  // say nothing about the run.
  ASSERT_GT(client, 0);
  ASSERT_GT(tool, 0);
  EXPECT_TRUE(tool_process_gone(client));
  EXPECT_TRUE(tool_process_gone(tool));
  // The runtime is told to end the container itself as well.
  EXPECT_EQ(podman.calls_of("kill"), (std::vector<Args>{{"kill", name}}));
}

TEST(ContainerRun, PipeReadersKeepTheirCaps) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([fd = fds[1]] {
    // Ten chunks offer 10000 bytes, so the cap of 2500 falls in the middle of the third one.
    const std::string chunk(1000, 'a');
    for (int i = 0; i < 10; ++i) (void)!::write(fd, chunk.data(), chunk.size());
    ::close(fd);
  });
  const std::vector<std::uint8_t> head = read_pipe_to_vec(2500, fds[0]);
  writer.join();
  EXPECT_EQ(head.size(), 2500u);

  // These few bytes fit in the pipe's buffer, so they can be written before anyone reads. Closing
  // the write end is what lets the reader see the end of the data.
  ASSERT_EQ(::pipe(fds), 0);
  (void)!::write(fds[1], "ok \xff", 4);
  ::close(fds[1]);
  // The byte 0xff cannot occur in UTF-8, and the readable "ok " before it is given up with it.
  EXPECT_EQ(read_pipe_text_capped(fds[0]), "") << "bytes that are no UTF-8 give no text";
  ASSERT_EQ(::pipe(fds), 0);
  (void)!::write(fds[1], "h\xc3\xa9", 3);
  ::close(fds[1]);
  EXPECT_EQ(read_pipe_text_capped(fds[0]), "h\xc3\xa9");
}

}  // namespace
}  // namespace quendral
