/*
 * These tests run model downloads against a local fake hub and check what is left in the target
 * folder. A PinnedSet supplies the expected names, sizes and digests, while the hub may be told to
 * serve the same bodies, different ones or none. The fixture points the hub variable at the fake
 * server and keeps the folder inside a scratch directory. Most checks compare the sorted folder
 * listing, so a stray temporary file fails them just as a missing model file does. The last test
 * covers which hub addresses are accepted.
 */
#include "core/models/model_download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/checksums/digest.h"
#include "core/i18n/render.h"
#include "tests/support/fake_model_hub.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The whole body is hashed in one update and returned as hex, the form in which both the pinned
// digests and the expected error texts need it.
std::string sha256_hex(const std::string& bytes) {
  auto digest = Digest::start(ChecksumAlgo::Sha256);
  digest->update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return digest->finish_hex();
}

constexpr std::string_view kRevision = "0123456789abcdef0123456789abcdef01234567";

using NamedBodies = std::vector<std::pair<std::string, std::string>>;

// Pinned files with the digests of their bodies, kept alive here.
struct PinnedSet {
  std::vector<std::string> bodies;
  std::vector<std::string> digests;
  // These entries refer to the strings held in the other vectors, so the set must outlive every
  // download that uses them, and those vectors must not change once the entries are built.
  std::vector<ModelFile> files;
  explicit PinnedSet(NamedBodies named) {
    bodies.reserve(named.size());
    digests.reserve(named.size());
    names.reserve(named.size());
    for (auto& [name, body] : named) {
      names.push_back(name);
      // The digest is taken before the body is moved into its vector; after the move the source
      // string no longer has dependable contents.
      digests.push_back(sha256_hex(body));
      bodies.push_back(std::move(body));
    }
    // A second loop, because entries may refer to the strings only after the last one is in place.
    // A vector that grew in between would move its strings, and short ones keep their characters
    // inside the string object itself.
    for (std::size_t i = 0; i < bodies.size(); ++i)
      files.push_back({"owner/tiny", kRevision, names[i], digests[i], bodies[i].size()});
  }
  // Declared last, yet usable in the constructor body, since all members are initialised before
  // that body starts.
  std::vector<std::string> names;
};

class ModelDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUENDRAL_MODEL_HUB", hub_.origin());
    folder_ = scratch_.path() / "models" / "tiny";
  }
  void serve(const PinnedSet& set) {
    for (std::size_t i = 0; i < set.files.size(); ++i) hub_.set(set.names[i], set.bodies[i]);
  }
  std::vector<std::string> folder_names() const {
    std::vector<std::string> out;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception. Tests that expect nothing left behind therefore pass whether or not the folder
    // was made.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::ScratchDir scratch_;
  testing::ScopedEnv env_;
  testing::FakeModelHub hub_;
  fs::path folder_;
};

TEST_F(ModelDownloadTest, FetchesMissingFilesAndKeepsThoseOfTheRightSizeUnread) {
  // One file for each state: config.json is present at its 7 bytes, tokenizer.json is present with
  // 5 bytes instead of 3000, and model.safetensors is absent.
  PinnedSet set(NamedBodies{{"config.json", "{\"a\":1}"}, {"tokenizer.json", std::string(3000, 't')},
                 {"model.safetensors", std::string(3 << 20, 'w')}});
  serve(set);
  fs::create_directories(folder_);
  write_file(folder_ / "config.json", "{\"b\":2}");   // right size, other bytes: kept
  write_file(folder_ / "tokenizer.json", "short");   // wrong size: fetched again
  DownloadProgress progress;
  ASSERT_TRUE(download_model_files(folder_, set.files, progress).ok());
  EXPECT_EQ(read_file(folder_ / "config.json"), "{\"b\":2}");
  EXPECT_EQ(read_file(folder_ / "tokenizer.json"), set.bodies[1]);
  EXPECT_EQ(read_file(folder_ / "model.safetensors"), set.bodies[2]);
  EXPECT_EQ(hub_.requests("config.json"), 0);
  // The total includes the file that was kept: 7 + 3000 + 3145728 = 3148735 bytes. Since done must
  // reach it, kept bytes count as done too.
  EXPECT_EQ(progress.total, 7 + 3000 + (3u << 20));
  EXPECT_EQ(progress.done, progress.total);
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"config.json", "model.safetensors", "tokenizer.json"}));

  // Complete now: no request at all, and done equals total.
  const int asked = hub_.all_requests();
  DownloadProgress again;
  ASSERT_TRUE(download_model_files(folder_, set.files, again).ok());
  EXPECT_EQ(hub_.all_requests(), asked);
  EXPECT_EQ(again.done, again.total);
}

TEST_F(ModelDownloadTest, WrongBodiesLeaveNeitherTargetNorTemporaryFile) {
  PinnedSet set(NamedBodies{{"config.json", std::string(655, 'c')}});
  const std::string same_size_other_bytes(655, 'x');
  struct Case {
    std::string served;
    std::string message;
  } cases[] = {
      {same_size_other_bytes, "config.json: not the file expected (SHA-256 " + sha256_hex(same_size_other_bytes) + ")"},
      {std::string(654, 'c'), "config.json: not the file expected (SHA-256 " + sha256_hex(std::string(654, 'c')) + ")"},
      {std::string(656, 'c'), "config.json: longer than the file expected"},
  };
  for (const Case& c : cases) {
    hub_.set("config.json", c.served);
    DownloadProgress progress;
    const Status result = download_model_files(folder_, set.files, progress);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(render(result.error()), c.message);
    EXPECT_EQ(folder_names(), std::vector<std::string>{});
  }
}

TEST_F(ModelDownloadTest, FailedRequestNamesTheHubHost) {
  PinnedSet set(NamedBodies{{"config.json", "{}"}});  // not served: 404
  DownloadProgress progress;
  const Status result = download_model_files(folder_, set.files, progress);
  ASSERT_FALSE(result.ok());
  // Searching backwards from position 0 can match only at the start, so this checks for a prefix.
  // The rest of the message is left open.
  EXPECT_EQ(render(result.error()).rfind("127.0.0.1: ", 0), 0u) << render(result.error());
  EXPECT_EQ(folder_names(), std::vector<std::string>{});
}

TEST_F(ModelDownloadTest, CancelDuringTheSecondFileKeepsTheFirstOnly) {
  PinnedSet set(NamedBodies{{"a.json", "first"}, {"b.bin", std::string(1 << 20, 'b')}, {"c.bin", "third"}});
  serve(set);
  // The hub stops within the 1 MiB body of b.bin, which guarantees that the cancel arrives after
  // a.json is complete and while the second file is still unfinished.
  hub_.hold_after("b.bin", 1000);
  DownloadProgress progress;
  std::thread cancel([&] {
    while (!hub_.holding()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The extra wait gives the downloader time to take in what was sent and block on the silent
    // connection, the state in which a cancel is hardest to notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    progress.cancel = true;
  });
  const auto asked = std::chrono::steady_clock::now();
  const Status result = download_model_files(folder_, set.files, progress);
  cancel.join();
  // The hub is released only after the download has returned, so the return cannot be due to the
  // body coming through.
  hub_.release();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(render(result.error()), "cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(folder_names(), std::vector<std::string>{"a.json"});
  EXPECT_EQ(hub_.requests("c.bin"), 0);
}

TEST_F(ModelDownloadTest, TwoDownloadsAtOnceLeaveTheVerifiedFileOrNone) {
  const std::string good(2 << 20, 'g');
  PinnedSet set(NamedBodies{{"model.safetensors", good}});
  for (const bool hub_serves_good : {true, false}) {
    // Without this, the second round would find the right-sized file of the first one, keep it
    // unread and succeed without a request.
    fs::remove_all(folder_);
    hub_.set("model.safetensors", hub_serves_good ? good : std::string(2 << 20, 'h'));
    DownloadProgress one;
    DownloadProgress two;
    Status first;
    Status second;
    std::thread a([&] { first = download_model_files(folder_, set.files, one); });
    std::thread b([&] { second = download_model_files(folder_, set.files, two); });
    a.join();
    b.join();
    if (hub_serves_good) {
      // Both must report success whichever finishes last: a finished file put there by the other
      // download is no error.
      EXPECT_TRUE(first.ok() && second.ok());
      EXPECT_EQ(read_file(folder_ / "model.safetensors"), good);
      EXPECT_EQ(folder_names(), std::vector<std::string>{"model.safetensors"});
    } else {
      EXPECT_FALSE(first.ok());
      EXPECT_FALSE(second.ok());
      EXPECT_EQ(folder_names(), std::vector<std::string>{});
    }
  }
}

TEST_F(ModelDownloadTest, LeftoversOfEarlierRunsGoAndAnEmptyListOnlyMakesTheFolder) {
  fs::create_directories(folder_);
  write_file(folder_ / "model.part", "old");                       // an older run's single name
  write_file(folder_ / "model.safetensors.999999999-0.part", "x");  // a process that is gone
  write_file(folder_ / "model.safetensors.0999-0.part", "x");       // no process's name
  // A download of a process still running (this one) is left to it.
  const std::string running = "tokenizer.json." + std::to_string(::getpid()) + "-3.part";
  write_file(folder_ / running, "x");
  DownloadProgress progress;
  ASSERT_TRUE(download_model_files(folder_, {}, progress).ok());
  EXPECT_EQ(progress.total, 0u);
  EXPECT_EQ(folder_names(), std::vector<std::string>{running});
}

TEST(ModelHubOriginTest, HttpsOrLoopbackHttpOnly) {
  struct Case {
    const char* value;
    std::optional<std::string> origin;
  } cases[] = {
      {"", "https://huggingface.co"},
      {"https://mirror.example/", "https://mirror.example"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:9", "http://localhost:9"},
      {"http://mirror.example", std::nullopt},
      {"ftp://127.0.0.1", std::nullopt},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv env;
    env.set("QUENDRAL_MODEL_HUB", c.value);
    auto origin = model_hub_origin();
    EXPECT_EQ(origin.ok() ? std::optional<std::string>(*origin) : std::nullopt, c.origin) << c.value;
  }
}

}  // namespace
}  // namespace quendral
