/*
 * Turns key presses in the provenance view into changes of its state or into actions on the rest
 * of the app. ProvenanceScreen::key first finds out whether the chord is bound to Quit, then hands
 * it to provenance_view_keys. That function changes cursor, scroll positions and modes directly,
 * and returns an outcome for what reaches beyond the view, such as showing a file or comparing
 * with the other panel. ProvenanceScreen::key carries the outcome out and answers whether the
 * screen stays, leaves or goes behind.
 */
#include <algorithm>

#include "app/bom/bom_screen.h"
#include "app/provenance/provenance_screen.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/provenance/bom_predicate.h"

namespace quendral {
namespace {

using namespace provenance;
using K = ChordKey::Kind;

enum class ProvenanceOutcome { Keep, Close, ShowSource, ShowFile, ShowCheckout, OpenBom, Compare };

// `path` is filled for ShowFile, ShowCheckout and OpenBom; `status` is read only when the outcome
// is Keep.
struct ProvenanceKeyResult {
  ProvenanceOutcome outcome = ProvenanceOutcome::Keep;
  std::filesystem::path path;
  std::string status;  // a failure to say on the status line
};

// Needed after a change of area, since the cursor is carried over: row 7 becomes row 2 in an area
// of 3 rows. An empty area gives 0, as `rows - 1` would wrap around.
void clamp_cursor(ProvenanceViewState& state) {
  const std::size_t rows = area_row_count(state, state.area);
  state.cursor = rows == 0 ? 0 : std::min(state.cursor, rows - 1);
}

ProvenanceKeyResult enter_action(App& app, ProvenanceViewState& state, const JobOwner& owner) {
  if (state.area == FlowArea::Inputs) {
    auto [shown, hidden] = input_rows(state);
    // The row just after the shown inputs stands for the hidden ones. With 5 shown and 4 hidden,
    // Enter at cursor 5 expands the list.
    if (state.cursor == shown.size() && hidden > 0) {
      state.inputs_expanded = true;
      return {};
    }
    // `shown` holds indexes into the sources, not the sources themselves. The results may not have
    // arrived yet, so the index is checked before use, and a source with an empty root has no
    // checkout to show.
    if (state.cursor < shown.size() && shown[state.cursor] < state.checks->sources.size()) {
      const SourceCheckState& source = state.checks->sources[shown[state.cursor]];
      if (!source.root.empty()) return {ProvenanceOutcome::ShowCheckout, source.root, {}};
    }
    return {};
  }
  if (state.area != FlowArea::Outputs) return {};
  const auto rows = output_rows(state);
  if (state.cursor >= rows.size() || rows[state.cursor].first != OutputKind::Subject) return {};
  const std::size_t i = rows[state.cursor].second;
  // A subject's slot stays empty until its check has sent a result; Enter does nothing on it
  // before then.
  if (i >= state.checks->subjects.size() || !state.checks->subjects[i]) return {};
  using S = SubjectCheckState::Kind;
  const SubjectCheckState& check = *state.checks->subjects[i];
  // These three kinds lead to the file that was checked. A Large one starts its check instead and
  // keeps the view open; other kinds do nothing.
  if (check.kind == S::Matches || check.kind == S::Differs || check.kind == S::Unreadable)
    return {ProvenanceOutcome::ShowFile, check.file, {}};
  if (check.kind == S::Large) check_large_subject(app, state, i, owner);
  return {};
}

ProvenanceKeyResult open_as_bom(const ProvenanceViewState& state) {
  // The stem drops only the last extension, so `app.intoto.jsonl` gives the name `app.intoto`.
  auto written = provenance_bom_predicate(state.entry(), to_valid_utf8(state.path.stem().native()));
  if (auto* file = std::get_if<std::filesystem::path>(&written)) return {ProvenanceOutcome::OpenBom, *file, {}};
  // Silent only for a statement that holds no bill; a failed write is said.
  if (auto* error = std::get_if<Error>(&written))
    return {ProvenanceOutcome::Keep, {}, tr("provenance.bom_not_written", {error_arg("error", *error)})};
  return {};
}

// The order of the tests matters. Quit comes first, so a letter bound to it closes the view rather
// than running its command here. Tab, Enter, Left and Right come before the JSON branch and so
// work the same in both modes; only the remaining movement keys depend on the mode.
ProvenanceKeyResult provenance_view_keys(App& app, ProvenanceViewState& state, const KeyChord& key, bool is_quit,
                                         const JobOwner& owner) {
  if (key.key.kind == K::Esc || is_quit) return {ProvenanceOutcome::Close, {}, {}};
  if (key.key.kind == K::F && key.key.code == 3) return {ProvenanceOutcome::ShowSource, {}, {}};
  if (key.key.kind == K::Char) {
    // Chords with Ctrl or Alt end here, so Ctrl+C does not start a comparison unless it was taken
    // as Quit above.
    if (key.ctrl || key.alt) return {};
    switch (key.key.code) {
      case U's': return {ProvenanceOutcome::ShowSource, {}, {}};
      case U'[':
        if (state.statement_index > 0) provenance_view(app, state, state.statement_index - 1, owner);
        return {};
      case U']':
        if (state.statement_index + 1 < state.attestation.entries.size())
          provenance_view(app, state, state.statement_index + 1, owner);
        return {};
      case U'c':
        // The first press needs the panels, which only the caller reaches through the app. The
        // next drops the comparison together with its view flag, so changes_view is not left on
        // with nothing to show.
        if (!state.comparison) return {ProvenanceOutcome::Compare, {}, {}};
        state.comparison.reset();
        state.changes_view = false;
        return {};
      case U'n':
        if (state.comparison) {
          state.changes_view = !state.changes_view;
          state.detail_scroll = 0;
        }
        return {};
      // The sum is capped before the cast to 16 bits: 65534 + 3 becomes 65535, where the bare cast
      // would wrap to 1.
      case U'd': state.detail_scroll = static_cast<std::uint16_t>(std::min(state.detail_scroll + 3, 0xffff)); return {};
      case U'u': state.detail_scroll = static_cast<std::uint16_t>(state.detail_scroll > 3 ? state.detail_scroll - 3 : 0); return {};
      case U'o': return open_as_bom(state);
      default: return {};
    }
  }
  if (key.key.kind == K::Tab) {
    state.json_mode = !state.json_mode;
    state.json_scroll = 0;
    return {};
  }
  if (key.key.kind == K::Enter) return enter_action(app, state, owner);
  if (key.key.kind == K::Left || key.key.kind == K::Right) {
    const auto areas = flow_areas(state);
    const auto at = std::find(areas.begin(), areas.end(), state.area);
    if (at == areas.end()) return {};
    // At either end the key returns early, leaving cursor and detail scroll as they were; they are
    // adjusted only when the area really changes.
    if (key.key.kind == K::Left && at != areas.begin()) state.area = *(at - 1);
    else if (key.key.kind == K::Right && at + 1 != areas.end()) state.area = *(at + 1);
    else return {};
    clamp_cursor(state);
    state.detail_scroll = 0;
    return {};
  }
  if (state.json_mode) {
    const std::uint32_t last = state.json_lines.empty() ? 0 : static_cast<std::uint32_t>(state.json_lines.size() - 1);
    std::uint32_t& s = state.json_scroll;
    switch (key.key.kind) {
      case K::Home: s = 0; break;
      case K::End: s = last; break;
      case K::PageUp: s = s > 15 ? s - 15 : 0; break;
      case K::PageDown: s = std::min<std::uint32_t>(s + 15, std::max<std::uint32_t>(last, 65'535)); break;
      case K::Up: s = s > 0 ? s - 1 : 0; break;
      case K::Down: s = std::min<std::uint32_t>(s + 1, std::max<std::uint32_t>(last, 65'535)); break;
      default: break;
    }
    return {};
  }
  // Remembered so that the detail text keeps its scroll when the cursor cannot move, as with Down
  // on the last row.
  const std::size_t before = state.cursor;
  const std::size_t rows = area_row_count(state, state.area);
  const std::size_t last = rows == 0 ? 0 : rows - 1;
  switch (key.key.kind) {
    case K::Home: state.cursor = 0; break;
    case K::End: state.cursor = last; break;
    // Pages are 10 rows and stop at the ends: in 25 rows, PageDown from 18 gives 24 and PageUp
    // from 7 gives 0.
    case K::PageUp: state.cursor = state.cursor > 10 ? state.cursor - 10 : 0; break;
    case K::PageDown: state.cursor = std::min(state.cursor + 10, last); break;
    case K::Up: state.cursor = state.cursor > 0 ? state.cursor - 1 : 0; break;
    case K::Down: state.cursor = std::min(state.cursor + 1, last); break;
    default: break;
  }
  if (state.cursor != before) state.detail_scroll = 0;
  return {};
}

}  // namespace

KeyAnswer modal::ProvenanceScreen::key(App& app, const KeyChord& chord) {
  const auto bound = app.looks().key_map.find(chord);
  const bool is_quit = bound != app.looks().key_map.end() && bound->second == Action::Quit;
  ProvenanceKeyResult result = provenance_view_keys(app, state, chord, is_quit, jobs());
  switch (result.outcome) {
    case ProvenanceOutcome::Keep:
      if (!result.status.empty()) app.input().status_line = std::move(result.status);
      return KeyAnswer::Stay;
    case ProvenanceOutcome::Close: return KeyAnswer::Leave;
    case ProvenanceOutcome::ShowFile:
      show_item_in_panel(app, result.path);
      return KeyAnswer::Leave;
    case ProvenanceOutcome::ShowCheckout:
      change_panel_folder(app, app.panels().active, result.path);
      return KeyAnswer::Leave;
    case ProvenanceOutcome::Compare: {
      // There may be no current entry, which leaves `other` empty. A comparison needs a file that
      // is neither the parent row nor this attestation; the paths are compared part by part, so
      // `a//b` equals `a/b`.
      const PanelEntry* entry = app.panels().other_panel().current();
      const std::filesystem::path other = entry ? std::filesystem::path(entry->path()) : std::filesystem::path();
      if (entry && !entry->is_dir && !entry->is_parent_row() &&
          !std::equal(other.begin(), other.end(), state.path.begin(), state.path.end()))
        state.comparison = compare_attestations(state.attestation, other);
      else
        state.comparison = ProvenanceComparison{std::string(), Message("tui.provenance.no_other")};
      state.changes_view = true;
      state.detail_scroll = 0;
      return KeyAnswer::Stay;
    }
    case ProvenanceOutcome::OpenBom:
      // The bill's view takes this one's place once it is read; one that
      // cannot be shown leaves this view, its reason said.
      open_bom_view(app, result.path, [](App& app, const std::string& why) { app.input().status_line = why; });
      return KeyAnswer::Stay;
    case ProvenanceOutcome::ShowSource:
      // A configured viewer gets its command put on the command line while this screen stays;
      // otherwise the file is opened from here and this screen goes behind.
      if (auto viewer = app.looks().config.viewer) {
        prefill_command_line(app, *viewer, state.path);
        return KeyAnswer::Stay;
      }
      view_file_command(app, state.path);
      return KeyAnswer::Behind;
  }
  return KeyAnswer::Stay;
}

}  // namespace quendral
