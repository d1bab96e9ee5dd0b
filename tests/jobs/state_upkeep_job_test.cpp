// The five-second upkeep as the run loop's pump starts it: the notices that
// depend on the search helper read the status the helper answers, asked on
// the upkeep's own thread through the App's helper client.

#include "app/shell/state_upkeep_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/job_pump.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "core/helper/helper_client.h"
#include "core/helper/reply.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "core/platform/version.h"
#include "tests/support/fake_helper.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// The status line after two passes of the pump: the first starts the
// upkeep (its five seconds are made to have passed), whose body runs at
// once; the second applies what it picked.
std::optional<std::string> notice_after_upkeep(App& app) {
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  // The window title stays as it is: nothing goes to the test's terminal.
  app.session().window_title = tr("title.window", {{"version", std::string(kProgramVersion)}});
  std::uint8_t helper_state = 0;
  const PumpClock later{[] { return std::chrono::steady_clock::now() + 6s; }};
  pump_job_results(app, helper_state, later);
  pump_job_results(app, helper_state, later);
  return app.input().status_line;
}

TEST(StateUpkeepJob, TheSearchErrorNoticeComesFromTheHelpersStatus) {
  set_language("en-GB");
  struct Case {
    std::optional<std::string> error;
    std::optional<std::string> shown;
  } const cases[] = {
      {"the disk is full", "Search inside files has stopped: the disk is full"},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::ScratchDir home;
    testing::ScopedEnv env;
    env.only_home(home.path().string());
    const auto cache = home / ".cache" / "quendral";
    std::filesystem::create_directories(cache);
    testing::FakeHelper fake(cache, [&](const helper::Request& r, int) -> std::optional<std::string> {
      if (std::holds_alternative<helper::Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
      helper::Status status;
      status.state = NameIndexState::ready;
      status.error = c.error;
      std::string line;
      (void)helper::write_reply_json(helper::Reply{status}, line);
      return line;
    });
    App app;
    app.panels()[0].path = home.path();
    app.panels()[1].path = home.path();
    app.session().helper = helper::make_helper_client(app.looks().config.search, cache, nullptr, [] { return false; });
    const std::optional<std::string> shown = notice_after_upkeep(app);
    if (c.shown) {
      EXPECT_EQ(shown, c.shown) << c.error.value_or("no error");
    } else {
      // Other notices of the process (a missing version-control program
      // that an earlier test met) may stand there; the search error not.
      EXPECT_EQ(shown.value_or("").find("Search inside files"), std::string::npos) << shown.value_or("");
    }
    EXPECT_GE(fake.requests(), 2) << "the status was asked of the helper";
  }
}

}  // namespace
}  // namespace quendral
