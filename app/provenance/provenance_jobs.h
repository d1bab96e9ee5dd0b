#pragma once
// The checks of the provenance view as jobs its screen owns: all outputs of
// a statement, one large output again, and the git sources. Each sends its
// results tagged with the view's generation; only results of the shown
// statement are taken in.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/provenance/provenance_state.h"

namespace quendral {

struct App;
class JobOwner;

void start_subject_checks(App& app, const ProvenanceViewState& state, const JobOwner& owner);
void start_single_subject_check(App& app, const ProvenanceViewState& state, std::size_t index, const JobOwner& owner);
void start_source_checks(App& app, const ProvenanceViewState& state, const JobOwner& owner);

}  // namespace quendral
