/*
 * Opens the provenance view on an attestation file. The file is read in a load job, whose returned
 * opener then either builds the view state and places the screen in the modal slot, or reports the
 * error and passes the file on to another view.
 */
#include <algorithm>
#include <memory>
#include <variant>

#include "app/commands/file_kind_views.h"
#include "app/commands/view_or_edit.h"
#include "app/provenance/provenance_screen.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/view_load_job.h"
#include "core/config/action_availability.h"
#include "core/i18n/render.h"
#include "core/provenance/read_attestations.h"

namespace quendral {

namespace {

// Compares part by part, without resolving links or `..` on disk.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

// An empty answer means the file is not taken here: the viewer is off, unavailable, or the file is
// no attestation. Otherwise the answer is Done whatever the read finds, since a failure is dealt
// with in the opener.
KindAnswer view_provenance_file(App& app, const std::filesystem::path& path) {
  if (!app.looks().config.provenance_viewer || !app.looks().actions.available(Feature::ProvenanceViewer) ||
      !provenance::is_attestation_file(path))
    return {};
  start_view_load(app, path, [path]() -> ViewOpener {
    // Shared so that copies of the opener hold one result. The attestation is moved out of it
    // below, so the opener is good for one run.
    auto read = std::make_shared<std::variant<provenance::Attestation, provenance::ProvenanceReadError>>(
        provenance::read_attestations(path));
    return [path, read](App& app) {
      // A file that holds no attestation it can read goes on to the
      // viewer, its reason said.
      if (auto* error = std::get_if<provenance::ProvenanceReadError>(&*read)) {
        app.input().status_line = render(provenance::provenance_error_message(*error));
        view_item_after(app, path, FileKindView::Provenance);
        return;
      }
      ProvenanceViewState state;
      state.path = path;
      state.attestation = std::move(std::get<provenance::Attestation>(*read));
      for (const provenance::AttestationIssue& issue : state.attestation.issues) {
        std::string text = render(issue.text);
        if (issue.line)
          text = render(Message("provenance.issue.line", {{"line", std::to_string(*issue.line)}, {"text", text}}));
        state.issue_texts.push_back(std::move(text));
      }
      const std::filesystem::path other = app.panels().other_panel().path;
      // Left unset when the other panel shows the attestation's own folder, so the checks do not
      // get the same folder twice.
      if (!other.empty() && !same_folder(other, path.parent_path())) state.other_folder = other;
      auto& slot = app.screens().modal;
      slot.emplace(modal::ProvenanceScreen(std::move(state)));
      // The local state has been moved away by now, so the first statement must be set up on the
      // screen in the slot, whose jobs() also owns the checks.
      auto* shown = slot->as<modal::ProvenanceScreen>();
      provenance_view(app, shown->state, 0, shown->jobs());
    };
  });
  return {KindAnswer::Outcome::Done, {}};
}

}  // namespace quendral
