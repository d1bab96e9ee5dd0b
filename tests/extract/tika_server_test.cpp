// The document server, driven the way the indexer drives it: extract_via_tika
// on a file, against a stand-in podman whose relay answers from a file the
// test writes. No real container runtime is started.

#include "core/extract/tika_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeRuntime;
using testing::ScratchDir;
using testing::read_file;
using testing::write_file;
using Args = std::vector<std::string>;

TEST(TikaAnswer, TheStatusLineAndTheBodyDecide) {
  struct Case {
    std::string reply;
    TikaOutcome outcome;
    std::string text;
  };
  // The text starts after the first blank line, so a reply without one is broken even with status
  // 200. A body of white space alone counts as no text, and a refusal does not pass its body on.
  // An invalid byte makes the reply broken in the status line, but in the body it is replaced by
  // U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\nHello", TikaOutcome::text, "Hello"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n  two lines\nof text\n", TikaOutcome::text,
       "  two lines\nof text\n"},
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", TikaOutcome::broken, ""},
      {"HTTP/1.0 422 Unprocessable Entity\r\n\r\nno parser", TikaOutcome::refused, ""},
      {"HTTP/1.0 200 OK\r\n\r\n \r\n\t\n", TikaOutcome::no_text, ""},
      {"HTTP/1.0 200 OK\r\n\r\n", TikaOutcome::no_text, ""},
      {"SSH-2.0-OpenSSH\r\n\r\nHello", TikaOutcome::broken, ""},
      {"HTTP/1.0 200 \xff\r\n\r\nHello", TikaOutcome::broken, ""},
      {"", TikaOutcome::broken, ""},
      {"HTTP/1.0 200 OK\r\n\r\nna\xefve", TikaOutcome::text, "na\xef\xbf\xbdve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const TikaAnswer answer = read_tika_answer(c.reply);
    EXPECT_EQ(answer.outcome, c.outcome);
    EXPECT_EQ(answer.text, c.text);
  }
}

TEST(TikaAnswer, ABodyOverFourMebibytesIsCutThere) {
  // 5 << 20 is 5,242,880 bytes; the answer keeps the first 4,194,304 and still counts as text, not
  // as an error.
  const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(5 << 20, 'a');
  const TikaAnswer answer = read_tika_answer(reply);
  EXPECT_EQ(answer.outcome, TikaOutcome::text);
  EXPECT_EQ(answer.text.size(), 4194304u);
}

TEST(TikaDocumentHead, NamesTheFileOnlyByAPlainExtension) {
  // The stem "report" is replaced by "file", so the request does not carry the document's name.
  // The extension keeps its case, as XPS shows below.
  EXPECT_EQ(tika_document_head("report.one", 1234),
            "PUT /tika HTTP/1.0\r\nAccept: text/plain\r\nContent-Length: 1234\r\n"
            "Content-Disposition: attachment; filename=\"file.one\"\r\n\r\n");
  EXPECT_EQ(tika_document_head("Plan.XPS", 0),
            "PUT /tika HTTP/1.0\r\nAccept: text/plain\r\nContent-Length: 0\r\n"
            "Content-Disposition: attachment; filename=\"file.XPS\"\r\n\r\n");
  const std::string bare = "PUT /tika HTTP/1.0\r\nAccept: text/plain\r\nContent-Length: 7\r\n\r\n";
  // None of these gives a plain extension: a non-ASCII letter, no dot, nothing after the dot, nine
  // letters, and a hyphen. The header is then left out altogether, not sent with an empty name.
  for (const char* name : {"notes.\xc3\xb6" "dp", "README", "archive.", "x.abcdefghi", "a.b-c"})
    EXPECT_EQ(tika_document_head(name, 7), bare) << name;
}

// A podman that keeps whether the container runs in a file, and whose
// relay writes each request to a file and answers a document from `answer`
// (the probe is always answered 200).
struct TikaBench {
  // The order of these members matters: podman is built from dir's path and server from podman's
  // path, and members are initialised in the order they are declared.
  ScratchDir dir;
  FakeRuntime podman;
  TikaServer server;
  TikaServer::Clock::time_point start = TikaServer::Clock::now();
  // Added to `start` to give the server's clock, so a test moves time forward by setting it
  // instead of waiting.
  std::chrono::seconds passed{0};

  explicit TikaBench(const std::string& run_extra = "")
      : podman(dir.path(), "podman", answers(dir.path(), run_extra)), server(setup(podman.path())) {
    server.usable = true;
    // The clock reads this object through `this`, so a bench must not be copied or moved once
    // built. The empty sleep below lets any waiting of the server pass at once.
    server.now = [this] { return start + passed; };
    server.sleep = [](std::chrono::milliseconds) {};
    answer("HTTP/1.0 200 OK\r\n\r\nHello");
  }

  // Gives the shell code to run for each podman subcommand. The file "running" is the container's
  // whole state: "run -d" writes true, "rm" writes false, and "container" prints it, or false
  // while there is no file. "exec" looks at the first four bytes of the request: 'GET ' is the
  // probe and gets a fixed 200, anything else is kept as "document" and answered from "answer". It
  // is static because the constructor calls it before the members exist.
  static std::map<std::string, std::string> answers(const fs::path& dir, const std::string& run_extra) {
    const std::string d = "'" + dir.string() + "'";
    return {
        {"run", run_extra + "case \"$2\" in -d) echo true > " + d + "/running;; esac"},
        {"rm", "echo false > " + d + "/running"},
        {"container", "cat " + d + "/running 2>/dev/null || echo false"},
        {"exec", "cat > " + d + "/request; if [ \"$(head -c 4 " + d +
                     "/request)\" = 'GET ' ]; then printf 'HTTP/1.0 200 OK\\r\\n\\r\\nup'; else cp " + d + "/request " +
                     d + "/document; cat " + d + "/answer; fi"},
    };
  }

  static TikaSetup setup(const fs::path& runtime) {
    TikaSetup s;
    s.kind = TikaSetup::Kind::container;
    s.runtime = ContainerRuntime{"podman", runtime};
    s.image = "example.org/tika:test";
    s.container_name = tika_container_name("/home/a/.cache/quendral");
    return s;
  }

  // Replaces the reply for the documents that follow; the relay reads the file anew at each
  // request, so this works while the container is "running".
  void answer(const std::string& reply) { write_file(dir / "answer", reply); }
  fs::path document(const std::string& name, const std::string& bytes) {
    write_file(dir / name, bytes);
    return dir / name;
  }
  // Counts the calls of "run" whose next argument is -d; a "run" with other arguments is not a
  // start of the server.
  std::size_t starts() const {
    std::size_t n = 0;
    for (const Args& call : podman.calls_of("run"))
      if (call.size() > 1 && call[1] == "-d") ++n;
    return n;
  }
};

TEST(TikaServer, AStartedContainerReadsTheStreamedDocument) {
  TikaBench bench;
  std::string bytes;
  // Numbered lines make a lost, repeated or swapped block visible in the comparison below, which a
  // run of equal bytes would hide.
  for (int i = 0; bytes.size() < 300'000; ++i) bytes += "page " + std::to_string(i) + "\n";
  const fs::path xps = bench.document("report.one", bytes);

  EXPECT_EQ(bench.server.extract(xps.string(), ~std::uint64_t{0}), "Hello");
  // The relay must receive the head directly followed by the file's bytes, with nothing added or
  // lost. The length in the head is that of the file.
  EXPECT_EQ(read_file(bench.dir / "document"), tika_document_head("report.one", bytes.size()) + bytes);

  const auto runs = bench.podman.calls_of("run");
  ASSERT_FALSE(runs.empty());
  const Args& run = runs.back();
  // The first five arguments are checked in order: detached, removed when it ends, no image pulled
  // and no network. The options after them may come in any order.
  const Args head(run.begin(), run.begin() + 5);
  EXPECT_EQ(head, (Args{"run", "-d", "--rm", "--pull=never", "--network=none"}));
  for (const char* option : {"--read-only", "--cap-drop=ALL", "no-new-privileges", "--memory=3g", "--pids-limit=256"})
    EXPECT_NE(std::find(run.begin(), run.end(), option), run.end()) << option;
  // The container must get no folder of the host and no wider rights, which is why the document
  // travels through the relay's input.
  for (const char* option : {"--mount", "-v", "--volume", "--network=host", "--privileged"})
    EXPECT_EQ(std::find(run.begin(), run.end(), option), run.end()) << option;
  const auto name = std::find(run.begin(), run.end(), "--name");
  // Keeps the range below inside the arguments: the six compared values and at least one more, the
  // script after -c, must follow from "--name" on.
  ASSERT_GE(std::distance(name, run.end()), 7);
  EXPECT_EQ(Args(name, name + 6), (Args{"--name", bench.server.setup().container_name, "--entrypoint", "sh",
                                        "example.org/tika:test", "-c"}));
  EXPECT_EQ(run.back(), "300");

  // A left-over container is removed before the start; each request goes
  // through the runtime's exec into that container.
  const auto calls = bench.podman.calls();
  const auto first_rm = std::find_if(calls.begin(), calls.end(), [](const Args& c) { return c[0] == "rm"; });
  const auto first_start = std::find_if(calls.begin(), calls.end(), [](const Args& c) { return c.size() > 1 && c[1] == "-d"; });
  // Also fails when there was no removal, since the first iterator would then be the end of the
  // list.
  EXPECT_LT(first_rm, first_start);
  // The fake podman records the probe and the document alike, so both are held to the same form of
  // call.
  for (const Args& exec : bench.podman.calls_of("exec")) {
    ASSERT_GE(exec.size(), 5u);
    EXPECT_EQ(Args(exec.begin(), exec.begin() + 5), (Args{"exec", "-i", bench.server.setup().container_name, "bash", "-c"}));
  }
}

TEST(TikaServer, TheHundredAndFirstDocumentStartsAFreshContainer) {
  TikaBench bench;
  const fs::path file = bench.document("a.xps", "xps bytes");
  // One container serves a hundred documents. It is removed right after the hundredth answer, not
  // at the next request, and the next request then starts the second one.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(bench.server.extract(file.string(), 1000), "Hello") << i;
  EXPECT_EQ(bench.starts(), 1u);
  EXPECT_EQ(read_file(bench.dir / "running"), "false\n") << "the hundredth answer removes the container";
  EXPECT_EQ(bench.server.extract(file.string(), 1000), "Hello");
  EXPECT_EQ(bench.starts(), 2u);
}

TEST(TikaServer, RefusedDocumentsWeighTenAndGiveNoText) {
  TikaBench bench;
  const fs::path file = bench.document("a.chm", "chm bytes");
  bench.answer("HTTP/1.0 422 Unprocessable Entity\r\n\r\n");
  // A refusal weighs as much as ten plain answers, so ten of them reach the hundred at which the
  // container is removed. A single refusal neither restarts it nor counts as a failed start.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bench.server.extract(file.string(), 1000), std::nullopt);
  EXPECT_EQ(bench.starts(), 1u);
  EXPECT_EQ(read_file(bench.dir / "running"), "false\n");
  bench.answer("HTTP/1.0 200 OK\r\n\r\nHello");
  EXPECT_EQ(bench.server.extract(file.string(), 1000), "Hello");
  EXPECT_EQ(bench.starts(), 2u);
}

TEST(TikaServer, AFileOverTheLimitOrAServerNotUsableStartsNothing) {
  TikaBench bench;
  const fs::path file = bench.document("a.xps", "0123456789");
  // The file has ten bytes and the limit is nine. The last call of this test uses a limit of ten
  // and succeeds, so a file of exactly the limit is read.
  EXPECT_EQ(bench.server.extract(file.string(), 9), std::nullopt);
  EXPECT_EQ(bench.server.extract((bench.dir / "missing.xps").string(), 1000), std::nullopt);
  bench.server.usable = false;
  EXPECT_EQ(bench.server.extract(file.string(), 1000), std::nullopt);
  // The three calls above must return before podman is asked for anything, not merely before a
  // start.
  EXPECT_TRUE(bench.podman.calls().empty());
  bench.server.usable = true;
  EXPECT_EQ(bench.server.extract(file.string(), 10), "Hello");
}

TEST(TikaServer, AFailedStartIsShownAndNoStartIsTriedForTenMinutes) {
  // The extra shell code fails "run -d" with a message on the error output and exit code 125, so
  // "running" is not written.
  TikaBench bench("case \"$2\" in -d) echo 'Error: short-name resolution failed' >&2; exit 125;; esac; ");
  const fs::path file = bench.document("a.xps", "xps bytes");
  ASSERT_TRUE(bench.server.condition());
  // Nothing has been started yet; the condition is ready until a start has failed.
  EXPECT_EQ(bench.server.condition()->kind, TikaCondition::Kind::ready);

  EXPECT_EQ(bench.server.extract(file.string(), 1000), std::nullopt);
  EXPECT_EQ(bench.starts(), 1u);
  const auto failed = bench.server.condition();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, TikaCondition::Kind::failed);
  // The runtime's own message is carried into the text shown, behind a fixed opening.
  EXPECT_EQ(failed->text, "would not start: Error: short-name resolution failed");

  // One second before the ten minutes end, extract gives up without calling the runtime for a
  // start. At exactly 600 seconds the failure has expired and a second start is tried.
  bench.passed = 599s;
  EXPECT_TRUE(bench.server.failed_recently());
  EXPECT_EQ(bench.server.extract(file.string(), 1000), std::nullopt);
  EXPECT_EQ(bench.starts(), 1u);

  bench.passed = 600s;
  EXPECT_FALSE(bench.server.failed_recently());
  EXPECT_EQ(bench.server.extract(file.string(), 1000), std::nullopt);
  EXPECT_EQ(bench.starts(), 2u);
}

TEST(TikaServer, AFourthStartWithinAMinuteIsNotTried) {
  TikaBench bench;
  const fs::path file = bench.document("a.xps", "xps bytes");
  // The relay's output is no HTTP answer: the container is removed and
  // started again once per document.
  bench.answer("nothing listens");
  // The first start gives a broken answer and the second, for the same document, gives another;
  // then the document is given up.
  EXPECT_EQ(bench.server.extract(file.string(), 1000), std::nullopt);
  EXPECT_EQ(bench.starts(), 2u);
  // The second document can add one start, which makes three within the minute; a further one is
  // held back.
  EXPECT_EQ(bench.server.extract(file.string(), 1000), std::nullopt);
  EXPECT_EQ(bench.starts(), 3u);
  EXPECT_EQ(bench.server.condition()->kind, TikaCondition::Kind::ready) << "the rate limit records nothing";
  // The clock has stood still so far, so the three starts lie at second 0. After exactly 60
  // seconds they no longer count and a fourth is allowed.
  bench.passed = 60s;
  bench.answer("HTTP/1.0 200 OK\r\n\r\nHello");
  EXPECT_EQ(bench.server.extract(file.string(), 1000), "Hello");
  EXPECT_EQ(bench.starts(), 4u);
}

TEST(TikaServer, TheRuntimeIsAskedOnlyWhenTheLastAnswerIsOld) {
  TikaBench bench;
  const fs::path file = bench.document("a.xps", "xps bytes");
  ASSERT_EQ(bench.server.extract(file.string(), 1000), "Hello");
  const std::size_t asked = bench.podman.calls_of("container").size();
  // 239 seconds after the last answer the container is taken to be running still. The next step
  // goes to 480, which is 241 seconds after the answer given at 239, and there the runtime is
  // asked once. The age is thus counted from the latest answer, not from the start.
  bench.passed = 239s;
  ASSERT_EQ(bench.server.extract(file.string(), 1000), "Hello");
  EXPECT_EQ(bench.podman.calls_of("container").size(), asked);
  bench.passed = 480s;
  ASSERT_EQ(bench.server.extract(file.string(), 1000), "Hello");
  EXPECT_EQ(bench.podman.calls_of("container").size(), asked + 1);
  EXPECT_EQ(bench.starts(), 1u);
}

TEST(TikaServer, ARelayThatDoesNotEndInTimeIsKilled) {
  TikaBench bench;
  bench.server.exchange_seconds = 1;
  // Built in the same folder under the same name, so its script takes the place of the bench's one
  // and the relay now sleeps for 30 seconds.
  const FakeRuntime slow(bench.dir.path(), "podman", {{"exec", "sleep 30"}});
  const auto began = std::chrono::steady_clock::now();
  // exchange is called directly, so no container start takes part in the measured time.
  EXPECT_EQ(bench.server.exchange(std::string(kTikaProbeRequest)).outcome, TikaOutcome::timed_out);
  // Far above the one-second limit, to allow for a slow machine, but well below the 30 seconds the
  // relay would take if it were left to end by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

TEST(TikaServer, OneUsersProgramsShareTheContainerName) {
  const std::string name = tika_container_name("/home/a/.cache/quendral");
  EXPECT_EQ(name, tika_container_name("/home/a/.cache/quendral"));
  EXPECT_NE(name, tika_container_name("/home/b/.cache/quendral"));
  // 14 characters of prefix and eight lower-case hex digits make 22. The digits depend on the
  // cache folder: the same folder gives the same name, another user's folder another one.
  ASSERT_EQ(name.size(), 22u);
  EXPECT_EQ(name.substr(0, 14), "quendral-tika-");
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 14), std::string::npos);
}

}  // namespace
}  // namespace quendral
