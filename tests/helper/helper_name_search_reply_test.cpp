// A name search asked over a connection to the helper: its reply line is the
// one the protocol's writer makes of the same results, byte for byte, with
// names that need escapes, folders and files, a scope and a cut. Served here
// in the test's own process over loopback.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/utf8.h"
#include "core/helper/connection.h"
#include "core/helper/helper_token.h"
#include "core/helper/reply.h"
#include "core/index/name_index_build.h"
#include "tests/support/file_io.h"
#include "tests/support/helper_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/name_index_builder.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

using quendral::testing::hello_line;
using quendral::testing::HelperLine;

class HelperNameSearchReply : public ::testing::Test {
 protected:
  void SetUp() override {
    state = fresh_helper_state();
    state.token = make_helper_token();
    testing::NameIndexBuilder builder;
    builder.root("/data")
        .add("/data/reports/")
        .add("/data/reports/report 2024.txt")
        .add("/data/reports/say \"report\".txt")
        .add("/data/reports/back\\slash report")
        .add("/data/reports/tab\treport")
        .add("/data/reports/rapport é report.odt")
        .add("/data/report/")
        .add("/data/other/notes.txt");
    state.name_index->index.index = builder.build();
    state.name_index->state = NameIndexState::ready;
    const testing::LoopbackListener listener = testing::listen_on_loopback(16);
    ASSERT_GE(listener.fd, 0);
    port = listener.port;
    *state.listener = OwnedFd(listener.fd);
    acceptor = std::thread(accept_connections, state);
  }
  void TearDown() override {
    ::shutdown(state.listener->get(), SHUT_RDWR);
    acceptor.join();
  }

  HelperState state;
  int port = 0;
  std::thread acceptor;
};

TEST_F(HelperNameSearchReply, TheLineIsTheWritersLineOfTheSameResults) {
  struct Case {
    std::string request;
    std::vector<std::string> paths;  // in any order
    std::uint64_t total;
  };
  const std::vector<Case> cases = {
      {R"({"op":"search","query":"report","scope":null,"max":100})",
       {"/data/reports", "/data/reports/report 2024.txt", "/data/reports/say \"report\".txt",
        "/data/reports/back\\slash report", "/data/reports/tab\treport", "/data/reports/rapport é report.odt",
        "/data/report"},
       7},
      {R"({"op":"search","query":"report","scope":"/data/reports","max":2})", {}, 5},
      {R"({"op":"search","query":"nothing like it","scope":null,"max":10})", {}, 0},
  };
  HelperLine line(port);
  ASSERT_TRUE(line.ask(hello_line(state.token, "2.34.0")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const auto text = line.ask(c.request);
    ASSERT_TRUE(text);
    auto reply = parse_reply(*text);
    ASSERT_TRUE(reply.ok()) << *text;
    const auto* results = std::get_if<Results>(&reply->value);
    ASSERT_NE(results, nullptr) << *text;
    EXPECT_EQ(results->total, c.total);
    if (c.paths.empty() && c.total > 0) {
      // Cut to the asked number, every hit below the scope.
      EXPECT_EQ(results->hits.size(), 2u);
      for (const Hit& hit : results->hits) EXPECT_TRUE(hit.path.native().starts_with("/data/reports/"));
    } else {
      std::vector<std::string> got;
      for (const Hit& hit : results->hits) {
        got.push_back(hit.path.native());
        EXPECT_EQ(hit.is_dir, hit.path.native() == "/data/reports" || hit.path.native() == "/data/report");
      }
      std::sort(got.begin(), got.end());
      std::vector<std::string> want = c.paths;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
    std::string written;
    ASSERT_TRUE(write_reply_json(*reply, written).ok());
    EXPECT_EQ(written, *text);
  }
}

// A name that is not UTF-8 on disk, which the index keeps with U+FFFD,
// comes back as the path on disk, in the reply to a name search and to a
// find: a file so named (a Latin-1 "café.txt"), and a file in a folder so
// named (Latin-1 "dépôt"), which the build must have walked by its bytes.
// The line stays UTF-8, its "path" the text that a reader of the text
// alone shows, the bytes beside it.
TEST_F(HelperNameSearchReply, ANameThatIsNotUtf8ComesBackAsThePathOnDisk) {
  struct Case {
    const char* file;      // below the scratch folder, in bytes
    const char* query;
    const char* as_text;   // the reply's "path" below the scratch folder
  };
  const Case cases[] = {
      {"folder/caf\xe9.txt", "caf", "folder/caf\xEF\xBF\xBD.txt"},
      {"d\xe9p\xf4t/inventory.txt", "inventory", "d\xEF\xBF\xBDp\xEF\xBF\xBDt/inventory.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    testing::ScratchDir disk;
    const std::string file = disk.path().string() + "/" + c.file;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    testing::write_file(file, "latin1 content\n");
    {
      std::unique_lock hold(state.name_index->index.lock);
      state.name_index->index.index = build_name_index({disk.path().string()}, {}, nullptr, nullptr);
    }
    HelperLine line(port);
    ASSERT_TRUE(line.ask(hello_line(state.token, "2.34.0")));
    const std::string requests[] = {
        R"({"op":"search","query":")" + std::string(c.query) + R"(","scope":null,"max":10})",
        R"({"op":"find","query":")" + std::string(c.query) + R"(","scope":")" + disk.path().string() +
            R"(","kind":"names","rows":10})",
    };
    for (const std::string& request : requests) {
      SCOPED_TRACE(request);
      const auto text = line.ask(request);
      ASSERT_TRUE(text);
      EXPECT_TRUE(is_valid_utf8(*text)) << *text;
      EXPECT_NE(text->find("\"path\":\"" + disk.path().string() + "/" + c.as_text + "\""), std::string::npos)
          << *text;
      auto reply = parse_reply(*text);
      ASSERT_TRUE(reply.ok()) << *text;
      const std::vector<Hit>* hits = nullptr;
      if (const auto* results = std::get_if<Results>(&reply->value)) hits = &results->hits;
      if (const auto* found = std::get_if<Found>(&reply->value)) hits = &found->names.hits;
      ASSERT_NE(hits, nullptr) << *text;
      ASSERT_EQ(hits->size(), 1u) << *text;
      EXPECT_EQ((*hits)[0].path.native(), file);
    }
  }
}

}  // namespace
}  // namespace quendral::helper
