/*
 * Looks for a find hit's game on a job and leaves the answer in the board view's list as its
 * pending game. The job works on copies of the path and snippet, and its callbacks look the view
 * up again, since it may have gone meanwhile.
 */
#include "app/boards/game_of_hit_job.h"

#include <optional>

#include "app/boards/game_list.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "core/chess/game_of_hit.h"

namespace quendral {

namespace {

struct HitAnswer {
  std::optional<std::uint32_t> game;
};
bool is_final_event(const HitAnswer&) { return true; }

class GameOfHitJob : public ChannelJob<HitAnswer> {
 public:
  GameOfHitJob() : ChannelJob(JobTraits{.ends_unseen = true}, "hit") {}

 protected:
  // A hit whose game is not found leaves the list in view, no game opened.
  void on_final(App& app, HitAnswer answer) override {
    BoardView* view = board_view_of(app);
    if (!view) return;
    view->note.reset();
    // An empty answer also replaces a game that was pending before.
    view->list->pending_game = answer.game;
  }
  void lost(App& app) override {
    if (BoardView* view = board_view_of(app)) view->note.reset();
  }
};

}  // namespace

void start_game_of_hit(App& app, const JobOwner& owner, const std::string& path, const std::string& snippet) {
  app.jobs().start(
      std::make_unique<GameOfHitJob>(),
      [path, snippet](Sender<HitAnswer> sender) { sender.send(HitAnswer{chess::find_game_of_hit(path, snippet)}); },
      &owner);
}

}  // namespace quendral
