#pragma once
// The state of the provenance view: the attestation as read, the statement
// shown, the cursor and scrolls, and what the checks of its outputs and git
// sources have found so far. The checks run as jobs the screen owns; their
// results reach the view through `checks`, tagged with the generation of
// the statement they were started for.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/stop.h"
#include "core/provenance/attestation.h"
#include "core/provenance/compare_attestations.h"
#include "core/provenance/provenance_facts.h"
#include "core/provenance/source_check.h"
#include "core/provenance/subject_check.h"

namespace quendral {

struct App;
class JobOwner;

enum class FlowArea : std::uint8_t { Inputs, Build, Outputs };

// What the check jobs found for the statement of `generation`. Lives on the
// run loop's thread; the jobs' slots fill it from their channels.
struct ProvenanceChecks {
  std::uint64_t generation = 0;
  std::vector<std::optional<provenance::SubjectCheckState>> subjects;  // none: still being checked
  std::vector<provenance::SourceCheckState> sources;                  // empty until the git job reports
};

struct ProvenanceViewState {
  std::filesystem::path path;
  provenance::Attestation attestation;
  std::vector<std::string> issue_texts;  // rendered when the file was read
  std::shared_ptr<ProvenanceChecks> checks = std::make_shared<ProvenanceChecks>();
  std::vector<provenance::ProvenanceFact> facts;
  std::vector<std::string> json_lines;
  std::optional<std::filesystem::path> other_folder;
  std::optional<provenance::ProvenanceComparison> comparison;  // with an earlier build
  StopFlag stop_flag;
  std::size_t statement_index = 0;
  std::size_t cursor = 0;
  std::uint32_t json_scroll = 0;  // 32 bits, so that End reaches the last of many lines
  std::uint16_t detail_scroll = 0;
  bool inputs_expanded = false;
  bool json_mode = false;
  bool changes_view = false;  // while comparing, the details list the changes
  FlowArea area = FlowArea::Build;

  const provenance::AttestedStatement& entry() const { return attestation.entries[statement_index]; }
  const provenance::Statement& statement() const { return entry().statement; }
  const provenance::SlsaProvenance* slsa() const { return provenance::slsa_of(statement()); }
  // The comparison's pair of the shown statement; none while not comparing,
  // when the comparison failed or when no statement of the other file pairs.
  const provenance::StatementPair* shown_pair() const;
};

enum class OutputKind : std::uint8_t { Subject, Byproduct };

// The dependencies shown in the inputs area (git sources first) and how
// many are hidden.
std::pair<std::vector<std::size_t>, std::size_t> input_rows(const ProvenanceViewState& state);
std::vector<std::pair<OutputKind, std::size_t>> output_rows(const ProvenanceViewState& state);
std::size_t area_row_count(const ProvenanceViewState& state, FlowArea area);
// The areas of the shown statement, in flow order.
std::vector<FlowArea> flow_areas(const ProvenanceViewState& state);

// Shows statement `n`: the previous checks are told to stop, a new
// generation begins and the checks of this statement start as jobs owned
// by `owner`.
void provenance_view(App& app, ProvenanceViewState& state, std::size_t n, const JobOwner& owner);
// Checks subject `i` again without the size limit.
void check_large_subject(App& app, ProvenanceViewState& state, std::size_t i, const JobOwner& owner);

}  // namespace quendral
