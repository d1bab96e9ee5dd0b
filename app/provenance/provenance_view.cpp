/*
 * Works out the rows of the flow areas from the shown statement and switches the view to another
 * statement. The row functions store nothing and read the state at each call, so a change of
 * statement_index or inputs_expanded shows at once. provenance_view sets up the facts, JSON lines
 * and empty check slots first, and starts the jobs last, because they report into that record.
 */
#include <algorithm>

#include "app/provenance/provenance_jobs.h"
#include "app/provenance/provenance_state.h"
#include "core/provenance/pretty_statement.h"

namespace quendral {

using namespace provenance;

// Returns indexes into resolved_dependencies, not row numbers. With 3 git sources among 12
// dependencies and nothing expanded, it gives the 3, then the first 5 others, and 4 hidden.
std::pair<std::vector<std::size_t>, std::size_t> input_rows(const ProvenanceViewState& state) {
  const SlsaProvenance* slsa = state.slsa();
  if (slsa == nullptr) return {};
  std::vector<std::size_t> git, others;
  for (std::size_t i = 0; i < slsa->resolved_dependencies.size(); ++i)
    (parse_git_source_uri(slsa->resolved_dependencies[i]) ? git : others).push_back(i);
  git.insert(git.end(), others.begin(), others.end());
  if (state.inputs_expanded || git.size() <= 8) return {git, 0};
  const std::size_t hidden = git.size() - 8;
  git.resize(8);
  return {git, hidden};
}

std::vector<std::pair<OutputKind, std::size_t>> output_rows(const ProvenanceViewState& state) {
  std::vector<std::pair<OutputKind, std::size_t>> rows;
  for (std::size_t i = 0; i < state.statement().subjects.size(); ++i) rows.emplace_back(OutputKind::Subject, i);
  if (const SlsaProvenance* slsa = state.slsa())
    for (std::size_t i = 0; i < slsa->byproducts.size(); ++i) rows.emplace_back(OutputKind::Byproduct, i);
  return rows;
}

std::size_t area_row_count(const ProvenanceViewState& state, FlowArea area) {
  switch (area) {
    case FlowArea::Inputs: {
      auto [shown, hidden] = input_rows(state);
      // The hidden dependencies share one extra row: 12 unexpanded ones make 8 + 1 = 9 rows.
      return shown.size() + (hidden > 0 ? 1 : 0);
    }
    case FlowArea::Build: return 1;
    case FlowArea::Outputs: return output_rows(state).size();
  }
  return 0;
}

const StatementPair* ProvenanceViewState::shown_pair() const {
  if (!comparison) return nullptr;
  const auto* pairs = std::get_if<std::vector<StatementPair>>(&comparison->result);
  if (pairs == nullptr) return nullptr;
  for (const StatementPair& pair : *pairs)
    if (pair.this_index == statement_index) return &pair;
  return nullptr;
}

std::vector<FlowArea> flow_areas(const ProvenanceViewState& state) {
  if (state.slsa()) return {FlowArea::Inputs, FlowArea::Build, FlowArea::Outputs};
  return {FlowArea::Outputs};
}

void provenance_view(App& app, ProvenanceViewState& state, std::size_t n, const JobOwner& owner) {
  // entry() indexes with this unchecked, so `n` must be below the number of entries.
  state.statement_index = n;
  // Must come before the flag is replaced, or the request would reach the new statement's jobs.
  state.stop_flag.request();
  state.stop_flag = StopFlag();
  // A new record, so that late results of the previous statement's jobs
  // find nothing to fill.
  const std::uint64_t generation = state.checks->generation + 1;
  state.checks = std::make_shared<ProvenanceChecks>();
  state.checks->generation = generation;
  const SlsaProvenance* slsa = state.slsa();
  state.facts = slsa ? certificate_facts(slsa_fact_candidates(*slsa), state.entry()) : std::vector<ProvenanceFact>{};
  state.json_lines = pretty_statement_lines(state.statement());
  state.area = slsa ? FlowArea::Build : FlowArea::Outputs;
  state.cursor = 0;
  state.json_scroll = 0;
  state.detail_scroll = 0;
  state.inputs_expanded = false;
  // Sized before the jobs start; check_large_subject also takes its range check from this size.
  state.checks->subjects.assign(state.statement().subjects.size(), std::nullopt);
  start_subject_checks(app, state, owner);
  if (slsa) start_source_checks(app, state, owner);
}

void check_large_subject(App& app, ProvenanceViewState& state, std::size_t i, const JobOwner& owner) {
  if (i >= state.checks->subjects.size()) return;
  state.checks->subjects[i].reset();
  start_single_subject_check(app, state, i, owner);
}

}  // namespace quendral
