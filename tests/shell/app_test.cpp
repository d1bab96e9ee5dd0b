#include "app/shell/app.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using namespace std::chrono_literals;

TEST(JobSlot, EmptiedByTheFinalEventOnlyAndFreeForTheNextJobAtOnce) {
  JobSlot<FileOpEvent, FileJobInfo> slot;
  EXPECT_FALSE(slot.poll().has_value());

  auto [tx, rx] = make_channel<FileOpEvent>();
  StopFlag flag;
  slot.fill(std::move(rx), flag, FileJobInfo{.select_name = "made.txt"});
  tx.send(FileOpProgress{0});
  tx.send(FileOpProgress{1});
  tx.send(FileOpDone{});

  // One event per poll; progress leaves the slot as it is.
  auto first = slot.poll();
  ASSERT_TRUE(first && std::holds_alternative<FileOpProgress>(*first));
  EXPECT_TRUE(slot.busy());
  ASSERT_TRUE(slot.poll());
  EXPECT_TRUE(slot.busy());
  EXPECT_TRUE(slot.request_stop());
  EXPECT_TRUE(flag.requested());

  auto last = slot.poll();
  ASSERT_TRUE(last && std::holds_alternative<FileOpDone>(*last));
  EXPECT_FALSE(slot.busy());
  EXPECT_FALSE(slot.stop.has_value());
  EXPECT_EQ(slot.info.select_name, "made.txt");  // still there to apply the result with
  // The slot was emptied before the event was handed out, so applying it
  // may start the next job of the kind.
  auto [tx2, rx2] = make_channel<FileOpEvent>();
  slot.fill(std::move(rx2));
  EXPECT_TRUE(slot.busy());
  EXPECT_FALSE(slot.request_stop());
}

TEST(JobSlot, ClosedWithoutAFinalEventStaysBusy) {
  JobSlot<ChecksumEvent> slot;
  {
    auto [tx, rx] = make_channel<ChecksumEvent>();
    slot.fill(std::move(rx));
    tx.send(SumsProgress{.name = "a"});
  }  // the job thread ends without its final event
  EXPECT_TRUE(slot.poll().has_value());
  EXPECT_FALSE(slot.poll().has_value());
  EXPECT_TRUE(slot.busy());
  EXPECT_TRUE(slot.orphaned());
}

TEST(JobSlot, OneEventJobsEndWithTheirOnlyEvent) {
  JobSlot<MediaPlanEvent> plan;
  auto [tx, rx] = make_channel<MediaPlanEvent>();
  plan.fill(std::move(rx));
  tx.send(PlanFailed{"no tool"});
  auto e = plan.poll();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(std::get<PlanFailed>(*e).text, "no tool");
  EXPECT_FALSE(plan.busy());
}

TEST(App, WritingJobsKeepTheProgramFromQuittingUntilDroppedOrDone) {
  App app;
  EXPECT_FALSE(app.writing_job_running());

  // Plans and the properties job are not writing kinds.
  auto [ptx, prx] = make_channel<PropertiesEvent>();
  app.properties_job.fill(std::move(prx));
  auto [vtx, vrx] = make_channel<VirusScanPlanEvent>();
  app.virus_scan_plan.fill(std::move(vrx));
  EXPECT_FALSE(app.writing_job_running());

  StopFlag export_stop;
  auto [etx, erx] = make_channel<ExportEvent>();
  app.export_job.fill(std::move(erx), export_stop);
  EXPECT_TRUE(app.writing_job_running());

  app.stop_writing_jobs();
  EXPECT_TRUE(export_stop.requested());
  EXPECT_TRUE(app.writing_job_running());  // until its final event comes

  app.drop_writing_jobs();
  EXPECT_FALSE(app.writing_job_running());
  EXPECT_TRUE(app.properties_job.busy());
  EXPECT_TRUE(app.virus_scan_plan.busy());
  // Sends of the dropped job go nowhere.
  EXPECT_FALSE(etx.send(ExportDone{}));
}

TEST(App, StartsFromTheConfiguration) {
  Config config = default_config();
  config.show_hidden = false;
  App app(config, KeyMap{});
  EXPECT_FALSE(app.show_hidden);
  EXPECT_EQ(app.listing_wait, 150ms);
  EXPECT_TRUE(app.hint_dirty);
  EXPECT_EQ(app.active, 0u);
  EXPECT_FALSE(app.modal.has_value());
  EXPECT_FALSE(has_terminal_request(app.terminal_request));
  // The App holds both ends of the listing channel.
  ListingResult r;
  r.path = "/x";
  EXPECT_TRUE(app.listing_sender.send(std::move(r)));
  EXPECT_TRUE(app.listing_results.try_recv().has_value());
}

TEST(PendingDialogs, OpenOldestFirstAndOnlyIntoAnEmptySlot) {
  std::optional<Modal> slot;
  PendingDialogs pending;
  for (const char* title : {"first", "second", "third"}) pending.push(message_dialog(title, ""));

  slot.emplace(modal::Editor{});
  EXPECT_FALSE(open_pending_dialog(slot, pending));
  EXPECT_TRUE(slot->is<modal::Editor>());
  EXPECT_EQ(pending.size(), 3u);

  std::vector<std::string> shown;
  slot.reset();
  while (open_pending_dialog(slot, pending)) {
    shown.push_back(slot->as<modal::Message>()->title);
    slot.reset();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(pending.empty());
}

TEST(PendingDialogs, JobDialogsWaitBehindTheEditorAndReplaceAnythingElse) {
  std::optional<Modal> slot;
  PendingDialogs pending;
  open_job_dialog(slot, pending, message_dialog("a", ""));
  open_job_dialog(slot, pending, message_dialog("b", ""));
  EXPECT_EQ(slot->as<modal::Message>()->title, "b");
  EXPECT_TRUE(pending.empty());

  slot.emplace(modal::Editor{});
  open_job_dialog(slot, pending, message_dialog("c", ""));
  EXPECT_TRUE(slot->is<modal::Editor>());
  ASSERT_EQ(pending.size(), 1u);
}

TEST(Modal, ViewerCarriesTheDialogToReturnTo) {
  modal::Viewer viewer;
  viewer.back = std::make_unique<Modal>(message_dialog("t", "x"));
  Modal m(std::move(viewer));
  ASSERT_TRUE(m.is<modal::Viewer>());
  EXPECT_EQ(m.as<modal::Viewer>()->back->as<modal::Message>()->text, "x");
  EXPECT_EQ(std::variant_size_v<ModalKind>, 31u);
}

TEST(Menu, FilterNarrowsByLowerCasedLabel) {
  modal::Menu menu;
  for (const char* label : {"Copy here", "Move here", "Öffnen", "Pack"})
    menu.entries.push_back(modal::MenuEntry{.key = "", .label = label, .action = modal::choose::ShowText{}});
  struct Case {
    std::string filter;
    std::vector<std::size_t> rows;
  };
  for (const Case& c : {Case{"", {0, 1, 2, 3}}, Case{"HERE", {0, 1}}, Case{"öff", {2}}, Case{"zz", {}}}) {
    menu.filter = c.filter;
    EXPECT_EQ(menu.visible_rows(), c.rows) << c.filter;
  }
}

}  // namespace
}  // namespace quendral
