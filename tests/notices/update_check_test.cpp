/*
 * Runs update check cycles against a small local server, with a state file in a scratch directory
 * and a clock moved by hand. The fixture wires the endpoint, file, fetch and clock into the check.
 * The tests then compare the version a cycle returns, the state it saved and the number of
 * requests made. What one cycle learns reaches the next through the state file.
 */
#include "core/notices/update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/http_get_process.h"
#include "core/platform/state_file.h"
#include "tests/support/http_answer_server.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::http_response;
using testing::OneAnswerServer;

struct CheckFixture {
  testing::ScratchDir dir;
  std::int64_t now = 1'800'000'000;
  UpdateCheck check;

  explicit CheckFixture(const std::string& url) {
    check.endpoint = url;
    check.state_path = dir / "state.json";
    // As the program asks: through a child of the built program.
    check.fetch = [](const std::string& u) {
      return http_get_in_child(QUENDRAL_BINARY, u, "quendral/2.34.0", std::chrono::seconds(5));
    };
    // Captures this, so the fixture has to stay where it was built: a copy would go on reading the
    // first one's clock.
    check.now_seconds = [this] { return now; };
  }
  // Loads the file again at every call, so the tests see what a cycle saved.
  AppState state() const { return load_app_state(*check.state_path); }
};

TEST(UpdateCheck, StoresTheTagAndAnnouncesANewerVersionOnce) {
  OneAnswerServer server(http_response(200, R"({"tag_name": "v2.35.0", "name": "x"})"));
  CheckFixture f(server.url());
  EXPECT_EQ(run_update_check_cycle(f.check), std::optional<std::string>("2.35.0"));
  EXPECT_EQ(f.state().latest_version, "2.35.0");
  EXPECT_EQ(f.state().update_checked, 1'800'000'000u);
  f.now += 3600;
  EXPECT_EQ(run_update_check_cycle(f.check), std::nullopt) << "announced once";
  EXPECT_EQ(server.requests(), 1) << "the next ask comes a day after a success";
  f.now += 86'400;
  (void)run_update_check_cycle(f.check);
  EXPECT_EQ(server.requests(), 2);
}

TEST(UpdateCheck, TheRunningVersionIsStoredNotAnnounced) {
  OneAnswerServer server(http_response(200, R"({"tag_name": "2.34.0"})"));
  CheckFixture f(server.url());
  EXPECT_EQ(run_update_check_cycle(f.check), std::nullopt);
  EXPECT_EQ(f.state().latest_version, "2.34.0");
}

TEST(UpdateCheck, ABadAnswerChangesNothingAndIsAskedAgainAnHourLater) {
  // The answers fail in different ways: a tag that is a number, a status of 500, a body that is
  // not JSON. The state must equal the one before, check time included, which is why a cycle an
  // hour later asks again instead of waiting a day.
  for (const std::string& response : {http_response(200, R"({"tag_name": 235})"), http_response(500, "{}"),
                                      http_response(200, "not json"), std::string()}) {
    OneAnswerServer server(response);
    CheckFixture f(server.url());
    AppState before = default_app_state();
    before.latest_version = "2.33.0";
    ASSERT_TRUE(save_app_state(before, *f.check.state_path));
    EXPECT_EQ(run_update_check_cycle(f.check), std::nullopt);
    EXPECT_EQ(f.state(), before) << response;
    f.now += 3600;
    (void)run_update_check_cycle(f.check);
    EXPECT_EQ(server.requests(), 2) << "a failure is asked again at the next cycle";
  }
}

TEST(UpdateCheck, AVersionLearntEarlierIsAnnouncedWithoutTheNetwork) {
  CheckFixture f("http://127.0.0.1:9/releases/latest");
  // Fails without using the network, so 9.0.0 can only come from the saved state.
  f.check.fetch = [](const std::string&) -> Result<HttpAnswer> { return Error::message("http.failed"); };
  AppState before = default_app_state();
  before.latest_version = "9.0.0";
  ASSERT_TRUE(save_app_state(before, *f.check.state_path));
  EXPECT_EQ(run_update_check_cycle(f.check), std::optional<std::string>("9.0.0"));
}

}  // namespace
}  // namespace quendral
