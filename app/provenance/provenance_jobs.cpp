/*
 * Runs the checks of the shown statement as jobs and writes their results into the view's shared
 * ProvenanceChecks. Each start function copies what its worker needs out of the view state, and
 * the worker sends messages tagged with the generation captured at the start. ProvenanceCheckJob
 * receives them and stores only those that still match the view. The jobs that check subjects also
 * hold a stop flag, which is requested when the job is destroyed before its final message.
 */
#include "app/provenance/provenance_jobs.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "core/i18n/tr.h"

namespace quendral {

// One result of a check job, for the statement of `generation`.
struct ProvenanceCheckMessage {
  std::uint64_t generation = 0;
  // The empty alternative carries no result: the run over all subjects closes with it, and take_in
  // then changes nothing.
  std::variant<std::monostate, std::pair<std::size_t, provenance::SubjectCheckState>,
               std::vector<provenance::SourceCheckState>>
      result;
  bool done = false;  // the job's last message
};

inline bool is_final_event(const ProvenanceCheckMessage& m) { return m.done; }

namespace {

namespace fs = std::filesystem;

// Results go into the view's checks while the view lives; a view that
// closed, or moved to another statement, takes nothing more.
class ProvenanceCheckJob : public ChannelJob<ProvenanceCheckMessage> {
 public:
  ProvenanceCheckJob(std::weak_ptr<ProvenanceChecks> checks, std::optional<StopFlag> stop)
      : ChannelJob(JobTraits{.drains = true, .ends_unseen = true}, tr("provenance.checks_label")),
        checks_(std::move(checks)),
        stop_(std::move(stop)) {}
  // A slot dropped before its last message goes with its screen: the
  // hashing stops at its next piece.
  ~ProvenanceCheckJob() override {
    if (stop_ && !finished_) stop_->request();
  }

 protected:
  void on_event(App&, ProvenanceCheckMessage message) override { take_in(std::move(message)); }
  void on_final(App&, ProvenanceCheckMessage message) override {
    // Set before the result is stored, so the destructor leaves the stop flag alone once the job
    // has ended; the flag comes from the view state, which hands it to its other subject checks
    // too.
    finished_ = true;
    take_in(std::move(message));
  }
  void lost(App&) override {}

 private:
  void take_in(ProvenanceCheckMessage message) {
    std::shared_ptr<ProvenanceChecks> checks = checks_.lock();
    if (!checks || checks->generation != message.generation) return;
    if (auto* subject = std::get_if<std::pair<std::size_t, provenance::SubjectCheckState>>(&message.result)) {
      // The index counts in the worker's own copy of the subjects, so it is held against the
      // current size: with 3 slots, index 3 is dropped.
      if (subject->first < checks->subjects.size()) checks->subjects[subject->first] = std::move(subject->second);
    } else if (auto* sources = std::get_if<std::vector<provenance::SourceCheckState>>(&message.result)) {
      checks->sources = std::move(*sources);
    }
  }

  std::weak_ptr<ProvenanceChecks> checks_;
  std::optional<StopFlag> stop_;
  bool finished_ = false;
};

std::unique_ptr<ProvenanceCheckJob> job_for(const ProvenanceViewState& state, bool stoppable) {
  return std::make_unique<ProvenanceCheckJob>(state.checks, stoppable ? std::optional(state.stop_flag) : std::nullopt);
}

}  // namespace

void start_subject_checks(App& app, const ProvenanceViewState& state, const JobOwner& owner) {
  app.jobs().start(
      job_for(state, true),
      [subjects = state.statement().subjects, path = state.path, other = state.other_folder, stop = state.stop_flag,
       generation = state.checks->generation](Sender<ProvenanceCheckMessage> sender) {
        // Results go out one by one as they are found. A requested stop ends the loop but still
        // sends the closing message; a failed send returns at once without it.
        for (std::size_t i = 0; i < subjects.size() && !stop.requested(); ++i) {
          auto found = provenance::check_provenance(path, other, subjects[i], true, stop);
          if (!sender.send({generation, std::pair{i, std::move(found)}, false})) return;
        }
        sender.send({generation, std::monostate{}, true});
      },
      &owner);
}

void start_single_subject_check(App& app, const ProvenanceViewState& state, std::size_t index, const JobOwner& owner) {
  app.jobs().start(
      job_for(state, true),
      [subject = state.statement().subjects[index], index, path = state.path, other = state.other_folder,
       stop = state.stop_flag, generation = state.checks->generation](Sender<ProvenanceCheckMessage> sender) {
        auto found = provenance::check_provenance(path, other, subject, false, stop);
        sender.send({generation, std::pair{index, std::move(found)}, true});
      },
      &owner);
}

void start_source_checks(App& app, const ProvenanceViewState& state, const JobOwner& owner) {
  // A null result means there are no resolved dependencies to read, so no job starts. The source
  // check takes no stop flag, hence the `false` below.
  const provenance::SlsaProvenance* slsa = state.slsa();
  if (slsa == nullptr) return;
  app.jobs().start(
      job_for(state, false),
      [dependencies = slsa->resolved_dependencies, path = state.path, other = state.other_folder,
       generation = state.checks->generation](Sender<ProvenanceCheckMessage> sender) {
        sender.send({generation, provenance::check_git_sources(dependencies, path, other), true});
      },
      &owner);
}

}  // namespace quendral
