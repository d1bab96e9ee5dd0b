/*
 * Checks how summaries of places are found and reach the panel titles. Asking the cache for an
 * unknown folder returns null and has it examined by a worker; a later pump on the asking thread
 * takes the result in, and keep_only drops folders that are no longer shown. The first two tests
 * hand the cache their own examine function and thread runner, holding the worker with a promise
 * to fix the order of events. The last two register place providers and go through examine_place
 * or a whole App.
 */
#include "app/shell/place_summary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/term/buffer.h"
#include "app/ui/file_panel.h"
#include "core/places/place_registry.h"
#include "app/shell/panels.h"

namespace quendral {
namespace {

// Places that only say what their panel titles show.
class ExaminedPlaces final : public PlaceProvider {
 public:
  using Examine = std::function<std::optional<PlaceSummary>(const std::filesystem::path&)>;
  explicit ExaminedPlaces(Examine examine) : examine_(std::move(examine)) {}
  int order() const override { return 5; }
  // Claiming no path and classing each as Plain leaves examine as the provider's one contribution.
  bool contains(const std::filesystem::path&) const override { return false; }
  PlaceClass classify(const std::filesystem::path&) const override { return PlaceClass::Plain; }
  std::optional<PlaceSummary> examine(const std::filesystem::path& folder) const override { return examine_(folder); }

 private:
  Examine examine_;
};

// No test takes its provider out again, so each examine function answers for a path of its own and
// returns nullopt for others.
void add_examined_places(ExaminedPlaces::Examine examine) {
  add_place_provider(std::make_shared<ExaminedPlaces>(std::move(examine)));
}

using namespace std::chrono_literals;

// The worker on a thread of its own, as the App's registry would run it.
void on_a_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

// Pumps until the cache has the folder's summary, for at most a few seconds.
std::shared_ptr<const PlaceSummary> wait_for(PlaceSummaryCache& cache, const std::filesystem::path& folder) {
  // 500 rounds of 10 ms make about five seconds. Asking also requests the examination, so this
  // works for a folder the cache has dropped; null means the time ran out.
  for (int i = 0; i < 500; ++i) {
    cache.pump();
    if (auto s = cache.summary_for(folder)) return s;
    std::this_thread::sleep_for(10ms);
  }
  return nullptr;
}

TEST(PlaceSummaryCache, ExaminesOffTheCallingThreadOncePerVisit) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // These are atomic because the worker writes them while the test's thread reads them.
  std::atomic<int> examined{0};
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  PlaceSummaryCache cache(
      [&](const std::filesystem::path& folder) {
        ++examined;
        on_caller = std::this_thread::get_id() == caller;
        // Run on the calling thread before the release, this would wait forever, as the same
        // thread sets the promise further down. Once set, it stays set, so the second visit's
        // examination passes straight through.
        released.wait();
        PlaceSummary s;
        s.kind = folder == "/zip" ? PlaceKind::Archive : PlaceKind::Plain;
        return s;
      },
      on_a_thread);

  // The slow examination never holds up the caller.
  EXPECT_EQ(cache.summary_for("/zip"), nullptr);
  EXPECT_EQ(cache.summary_for("/zip"), nullptr);
  EXPECT_TRUE(cache.waiting_for("/zip"));
  release.set_value();
  auto summary = wait_for(cache, "/zip");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->kind, PlaceKind::Archive);
  // The examine function left the path unset; the cache fills it in.
  EXPECT_EQ(summary->path, "/zip");
  // Asking several times while the answer was pending led to one examination.
  EXPECT_EQ(examined.load(), 1);
  EXPECT_FALSE(on_caller.load());

  // Kept while shown; examined afresh after the panels have left it.
  cache.keep_only({"/zip", "/other"});
  EXPECT_NE(cache.summary_for("/zip"), nullptr);
  cache.keep_only({"/other"});
  EXPECT_EQ(cache.summary_for("/zip"), nullptr);
  ASSERT_NE(wait_for(cache, "/zip"), nullptr);
  EXPECT_EQ(examined.load(), 2);
}

TEST(PlaceSummaryCache, ResultForAFolderLeftMeanwhileIsDropped) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  PlaceSummaryCache cache(
      [&](const std::filesystem::path&) {
        released.wait();
        return PlaceSummary{};
      },
      on_a_thread);
  EXPECT_EQ(cache.summary_for("/gone"), nullptr);
  EXPECT_FALSE(cache.pump());  // the loop's pass after the frame: the worker starts
  // The folder is dropped while its worker is still held, so the result is certain to come too
  // late.
  cache.keep_only({});
  release.set_value();
  std::this_thread::sleep_for(50ms);
  // A late result must not count as news, or the loop would see a change that no panel shows.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(cache.pump());
  EXPECT_FALSE(cache.waiting_for("/gone"));
}

TEST(PlaceSummaryCache, DetectorsDescribeTheirPlaces) {
  add_examined_places([](const std::filesystem::path& folder) -> std::optional<PlaceSummary> {
    // rfind with position 0 can match only at the start, which makes this a prefix test that also
    // takes in paths inside the archive.
    if (folder.string().rfind("/summary-test.zip", 0) != 0) return std::nullopt;
    PlaceSummary s;
    s.kind = PlaceKind::Archive;
    return s;
  });
  EXPECT_EQ(examine_place("/summary-test.zip/inner").kind, PlaceKind::Archive);
  EXPECT_EQ(examine_place("/summary-test.zip/inner").path, "/summary-test.zip/inner");
  EXPECT_EQ(examine_place("/elsewhere").kind, PlaceKind::Plain);
}

TEST(PlaceSummaryCache, PanelShowsTheBadgeOnceTheSummaryArrives) {
  add_examined_places([](const std::filesystem::path& folder) -> std::optional<PlaceSummary> {
    if (folder != "/badge-test.tar/docs") return std::nullopt;
    PlaceSummary s;
    s.kind = PlaceKind::Archive;
    return s;
  });
  App app;
  app.panels()[0].path = "/badge-test.tar/docs";
  term::Buffer buffer(term::Rect{0, 0, 60, 8});
  draw_panel(buffer, app, 0, buffer.area());
  // Drawing does not wait for the examination: the first frame has the path without its badge.
  EXPECT_EQ(buffer.row_text(0).find("(archive)"), std::string::npos);

  // The loop's passes after each frame: the jobs' pump takes the summary in.
  bool shown = false;
  for (int i = 0; i < 500 && !shown; ++i) {
    app.jobs().pump(app);
    std::this_thread::sleep_for(10ms);
    draw_panel(buffer, app, 0, buffer.area());
    // The blanks on both sides make sure that the whole title is matched, not a part of a longer
    // one.
    shown = buffer.row_text(0).find(" /badge-test.tar/docs (archive) ") != std::string::npos;
  }
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace quendral
