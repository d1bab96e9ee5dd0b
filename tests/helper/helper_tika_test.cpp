// Rare document formats read by the document server, the way a user gets
// them: Tika switched on in the settings, a stand-in podman first on PATH,
// the search helper (`quendral --index-helper`) indexes an .xps file, and a
// find request finds a word only the server's answer holds. The container
// is started without network and with every guard rail.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/helper/reply.h"
#include "tests/support/helper_process.h"
#include "tests/tools/fake_runtime.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// A user whose settings switch the server on, with one .xps file in the
// searched folder and a stand-in podman first on PATH; `run_first` runs
// before the usual answer to "run".
struct TikaUser {
  // The image the user named; by tag, it runs as written.
  static constexpr char kImage[] = "docker.io/apache/tika:4.1.0";
  HelperHome home;
  fs::path bin = home.dir / "bin";
  fs::path docs = home.dir / "docs";
  std::optional<FakeRuntime> podman;

  explicit TikaUser(const std::string& run_first = "") {
    fs::create_directories(bin);
    fs::create_directories(docs);
    const std::string d = "'" + bin.string() + "'";
    podman.emplace(bin, "podman",
                   std::map<std::string, std::string>{
                       {"image", "echo 461234567"},
                       {"run", run_first + "case \"$2\" in -d) echo true > " + d + "/running;; esac"},
                       {"rm", "echo false > " + d + "/running"},
                       {"container", "cat " + d + "/running 2>/dev/null || echo false"},
                       {"exec", "cat > /dev/null; printf 'HTTP/1.0 200 OK\\r\\n\\r\\nthe quillwort ledger\\n'"}});
    write_file(docs / "report.xps", "PK\x03\x04 not really a package");
    home.more_environment.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
    home.write_config("[search]\ntext = true\ntika = true\ntext_roots = [\"" + docs.string() + "\"]\n" +
                      "name_roots = [\"" + docs.string() + "\"]\n[preview]\ncontainer = \"podman\"\n" +
                      "[preview.images]\ntika = \"" + kImage + "\"\n");
  }
  std::vector<Args> starts() const {
    std::vector<Args> out;
    for (const Args& run : podman->calls_of("run"))
      if (run.size() > 1 && run[1] == "-d") out.push_back(run);
    return out;
  }
};

TEST(HelperTika, AnXpsFilesWordsComeFromTheServerInASealedContainer) {
  TikaUser user;
  HelperHome& home = user.home;
  const fs::path& docs = user.docs;
  HelperProcess process(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, process, line));

  const std::string xps = (docs / "report.xps").string();
  bool found = false;
  for (const auto end = std::chrono::steady_clock::now() + 90s; !found && std::chrono::steady_clock::now() < end;) {
    found = found_inside(line, "quillwort", xps);
    if (!found) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(found) << read_file(home.log());
  const auto status = line.ask(R"({"op":"status"})");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find(R"("tika":"ready")"), std::string::npos) << *status;

  const std::vector<Args> starts = user.starts();
  ASSERT_EQ(starts.size(), 1u);
  const Args& run = starts.front();
  for (const char* option : {"--network=none", "--pull=never", "--read-only", "--cap-drop=ALL", "no-new-privileges",
                             "--pids-limit=256", "--memory=3g"})
    EXPECT_NE(std::find(run.begin(), run.end(), option), run.end()) << option;
  for (const char* option : {"--mount", "-v", "--volume"})
    EXPECT_EQ(std::find(run.begin(), run.end(), option), run.end()) << option;
  const auto name = std::find(run.begin(), run.end(), "--name");
  ASSERT_NE(name, run.end());
  ASSERT_NE(name + 1, run.end());
  EXPECT_EQ((name + 1)->rfind("quendral-tika-", 0), 0u);
  EXPECT_NE(std::find(run.begin(), run.end(), TikaUser::kImage), run.end());

  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

// A start the runtime refuses shows in the status with the runtime's words,
// and no file is sent for the next ten minutes.
TEST(HelperTika, AStartTheRuntimeRefusesShowsInTheStatus) {
  TikaUser user("case \"$2\" in -d) echo 'Error: short-name resolution failed' >&2; exit 125;; esac; ");
  write_file(user.docs / "second.oxps", "another one");
  HelperProcess process(user.home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(user.home, process, line));

  const std::string failed = R"("tika":{"failed":"would not start: Error: short-name resolution failed"})";
  std::optional<std::string> status;
  for (const auto end = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < end;) {
    status = line.ask(R"({"op":"status"})");
    if (status && status->find(failed) != std::string::npos && status->find(R"("pending":0)") != std::string::npos)
      break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(status);
  EXPECT_NE(status->find(failed), std::string::npos) << *status;
  EXPECT_EQ(user.starts().size(), 1u) << "the second file waits out the pause";
  EXPECT_NE(read_file(user.home.log()).find("Apache Tika: would not start: Error: short-name resolution failed"),
            std::string::npos);
  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

}  // namespace
}  // namespace quendral::testing
