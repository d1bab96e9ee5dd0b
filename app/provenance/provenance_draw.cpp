/*
 * Draws the provenance view: a header, the flow of inputs, build and outputs or the statement's
 * JSON, a details pane and the key hints, from a state it only reads. One palette is made per draw
 * and handed down to builders that return styled lines; the text reaches the buffer only once
 * those lines are complete. The flow and the details share the state's area and cursor, and both
 * resolve them through the same row lists, so the marked row is the one detailed. Indexes into
 * those row lists are not indexes into the statement's own lists and have to be translated first.
 */
#include <algorithm>

#include "app/bom/bom_colours.h"
#include "app/provenance/provenance_screen.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/term/layout.h"
#include "app/term/paragraph.h"
#include "app/term/text.h"
#include "app/ui/key_hint_rows.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/provenance/pretty_statement.h"
#include "core/text/local_time.h"
#include "core/vcs/civil_time.h"

namespace quendral {
namespace {

using namespace provenance;
using Lines = std::vector<term::Line>;

// Body width in cells from which draw_flow sets three areas side by side: 99 still stacks them,
// 100 gives columns.
constexpr std::size_t kWideBody = 100;
// Cap for one parameter block before wrapping. External and internal parameters are cut
// separately, so together they can fill 800 lines plus their headings.
constexpr std::size_t kParameterLines = 400;
// The most rows the keys take at the foot of the view.
constexpr std::size_t kKeyRows = 3;

// The styles of one draw. `input` is the style of the marked row; the others colour single spans.
struct Palette {
  term::Style dim, green, red, grey, input;
};

// Green, red and grey do not come from the theme: each is a fixed pair, the darker shade for a
// light dialog and the brighter one for a dark dialog. Where theme.hidden.fg does not parse as a
// hex colour, dim keeps its default foreground.
Palette palette_of(const Theme& theme) {
  const bool light = light_dialog(theme);
  Palette p;
  if (auto c = parse_hex_color(theme.hidden.fg)) p.dim.fg = *c;
  p.green.with_fg(light ? term::Color::rgb(0x1B, 0x5E, 0x20) : term::Color::rgb(0x43, 0xA0, 0x47));
  p.red.with_fg(light ? term::Color::rgb(0xB7, 0x1C, 0x1C) : term::Color::rgb(0xE5, 0x39, 0x35));
  p.grey.with_fg(light ? term::Color::rgb(0x42, 0x42, 0x42) : term::Color::rgb(0x9E, 0x9E, 0x9E));
  p.input = theme_style(theme.dialog_input);
  return p;
}

// Takes the style by value because with() changes the style it is called on; a palette entry
// passed in stays as it was.
term::Style bold(term::Style s) { return s.with(term::Modifier::Bold); }

// For strings that come from the attestation, before they become spans. label_value_line applies
// it itself, so its callers hand over the raw value.
std::string safe(std::string_view text) { return sanitize_for_screen(text); }

// The name wins over the URI. With neither the label is empty and the row shows just its mark and
// notes.
std::string label_of(const ResourceDescriptor& d) {
  if (d.name) return *d.name;
  return d.uri.value_or(std::string());
}

// The value is sanitized here but the label is not, so the label has to be the program's own text.
term::Line label_value_line(const Palette& p, const std::string& label, const std::string& value,
                            term::Style value_style = {}) {
  return term::Line(std::vector<term::Span>{{label + ": ", p.dim}, {safe(value), value_style}});
}

// One line per algorithm, sorted by algorithm name because the map is ordered; an empty digest
// adds nothing.
void digest_lines(Lines& out, const std::map<std::string, std::string>& digest, const Palette& p) {
  for (const auto& [algorithm, value] : digest)
    out.push_back(term::Line(std::vector<term::Span>{{safe(algorithm) + ": ", p.dim}, {safe(value), {}}}));
}

// kNames is indexed by the enum's value, so its order must follow ProvenanceFactKind. A kind added
// there needs its name at the same position here, or the lookup gives a wrong name or reads past
// the end.
std::string fact_label(ProvenanceFactKind kind) {
  static constexpr const char* kNames[] = {"builder", "buildType", "repository", "workflow", "ref",       "commit",
                                           "trigger", "runner",    "started",    "finished", "invocation"};
  return tr(std::string("provenance.fact.") + kNames[static_cast<std::size_t>(kind)]);
}

// Times before 1970 are raised to 0 before formatting. Text that does not parse as RFC 3339 comes
// back unchanged, so the result is still foreign text and callers sanitize it.
std::string time_text(const std::string& text) {
  if (auto seconds = vcs::parse_rfc3339_seconds(text)) return format_local_time(std::max<std::int64_t>(*seconds, 0));
  return text;
}

// Empty for a null state and for NotGit; input_lines and row_details then show a git source
// without a state.
std::string source_state_text(const SourceCheckState* state) {
  using K = SourceCheckState::Kind;
  if (state == nullptr) return {};
  switch (state->kind) {
    case K::NotGit: return {};
    case K::NoCheckout: return tr("provenance.source.no_checkout");
    case K::Missing: return tr("provenance.source.missing");
    case K::AtHead: return tr("provenance.source.on_head");
    // The count is optional here and for Ahead: with a count of 3 the plural text names it,
    // without one a text that gives no number is used.
    case K::Behind:
      return state->count ? tr_plural("provenance.source.behind", *state->count) : tr("provenance.source.behind_uncounted");
    case K::Ahead:
      return state->count ? tr_plural("provenance.source.ahead", *state->count) : tr("provenance.source.ahead_uncounted");
    case K::Elsewhere: return tr("provenance.source.elsewhere");
  }
  // Reached only by a value outside the enumerators above. The switch has no default, so a
  // compiler can warn when a new kind is left out.
  return {};
}

// `dependency` is an index into resolved_dependencies, not a row on the screen. Null when the
// check results do not reach that far; the pointer stays valid only while the list of sources is
// unchanged.
const SourceCheckState* source_of(const ProvenanceViewState& state, std::size_t dependency) {
  return dependency < state.checks->sources.size() ? &state.checks->sources[dependency] : nullptr;
}

// Null both when the results do not reach index `i` and when its slot is still empty; subject_look
// shows either as being checked.
const SubjectCheckState* subject_check_of(const ProvenanceViewState& state, std::size_t i) {
  if (i >= state.checks->subjects.size() || !state.checks->subjects[i]) return nullptr;
  return &*state.checks->subjects[i];
}

// ---- Header ------------------------------------------------------------------

std::string kind_text(const Statement& s) {
  // slsa_of covers both SLSA layouts, told apart by is_v1. A predicate that matches none of the
  // kinds here is shown by its type text, which comes from the file and is therefore sanitized.
  if (const SlsaProvenance* slsa = slsa_of(s)) return tr("provenance.kind.slsa", {{"version", slsa->is_v1 ? "1" : "0.2"}});
  if (std::holds_alternative<VerificationSummary>(s.predicate)) return tr("provenance.kind.vsa");
  if (std::holds_alternative<CycloneDxPredicate>(s.predicate)) return tr("provenance.kind.bom");
  return tr("provenance.kind.other", {{"type", safe(s.predicate_type)}});
}

// The order in which comparison_line lists its counts. The text of each count is looked up by the
// enum's value, so reordering this array moves the counts without mixing up their texts.
constexpr ChangeArea kChangeAreas[] = {ChangeArea::Builder, ChangeArea::Parameter, ChangeArea::Dependency,
                                       ChangeArea::Subject, ChangeArea::Signer};

// Needs state.comparison to be set, since it is dereferenced unchecked; header_lines calls it only
// then. A comparison that failed holds a Message, which takes the whole line and leaves out the
// key hints.
term::Line comparison_line(const ProvenanceViewState& state, const Palette& p) {
  const ProvenanceComparison& c = *state.comparison;
  if (const auto* error = std::get_if<Message>(&c.result)) return term::Line(render(*error), p.red);
  std::vector<term::Span> spans{{tr("provenance.compared", {{"name", safe(c.name)}}) + " ", {}}};
  // Without an error the pair can still be missing: the statement on show then has no counterpart,
  // and the line says so instead of giving counts.
  if (const StatementPair* pair = state.shown_pair()) {
    // Indexed by the value of ChangeArea, so the order must follow the enum.
    static constexpr const char* kCounts[] = {"provenance.change.builder", "provenance.change.parameters",
                                              "provenance.change.dependencies", "provenance.change.subjects",
                                              "provenance.change.signer"};
    if (pair->changes.empty()) spans.push_back({tr("provenance.change.none"), {}});
    for (ChangeArea area : kChangeAreas) {
      // Changes are counted per area, and areas without one are skipped: changes in Parameter,
      // Subject and Parameter give a count of 2 for parameters and of 1 for subjects, and nothing
      // for the other areas.
      const auto n = static_cast<std::uint64_t>(std::count_if(pair->changes.begin(), pair->changes.end(),
                                                              [&](const ProvenanceChange& ch) { return ch.area == area; }));
      if (n == 0) continue;
      spans.push_back({" · ", p.dim});
      spans.push_back({tr_plural(kCounts[static_cast<std::size_t>(area)], n), {}});
    }
  } else {
    spans.push_back({tr_plural("provenance.change.unpaired", 1), p.dim});
  }
  spans.push_back({"   n " + tr("tui.provenance.changes") + "  c ×", p.dim});
  return term::Line(std::move(spans));
}

// Whether the comparison changed the entry of `key` in `area`.
bool changed(const ProvenanceViewState& state, ChangeArea area, const std::string& key) {
  // Area and key must both match, so a dependency and a subject with equal keys do not mark each
  // other. Without a comparison or a pair no row is marked.
  const StatementPair* pair = state.shown_pair();
  if (pair == nullptr) return false;
  return std::any_of(pair->changes.begin(), pair->changes.end(),
                     [&](const ProvenanceChange& c) { return c.area == area && c.key == key; });
}

// Gives three to five lines: kind, signer and the not-verified note are there for each statement,
// the log line and the comparison only when there is something to tell. draw_provenance_view
// reserves one row per line, so a line added here is taken from the flow.
Lines header_lines(const ProvenanceViewState& state, const Palette& p) {
  Lines out;
  const AttestedStatement& entry = state.entry();
  std::vector<term::Span> kind{{kind_text(entry.statement), bold({})}};
  // The position is shown only when there is a choice of statements. statement_index counts from
  // 0, so index 0 of 3 is shown as 1 of 3.
  const std::size_t total = state.attestation.entries.size();
  if (total >= 2)
    kind.push_back({"   [ " +
                        tr("provenance.statement_of",
                           {{"at", std::to_string(state.statement_index + 1)}, {"total", std::to_string(total)}}) +
                        " ]",
                    p.dim});
  if (!state.attestation.issues.empty())
    kind.push_back({"   " + tr_plural("provenance.issues", state.attestation.issues.size()), p.red});
  if (std::holds_alternative<CycloneDxPredicate>(entry.statement.predicate))
    kind.push_back({"   o " + tr("provenance.open_bom"), p.dim});
  out.push_back(term::Line(std::move(kind)));

  // A certificate names the signer by identity and takes precedence over key ids. Only the first
  // issuer claim is added; the break keeps a second one off the line.
  if (entry.certificate) {
    std::vector<term::Span> signed_by{{tr("provenance.signed_by", {{"identity", safe(entry.certificate->identity)}}), {}}};
    for (const CertificateClaim& claim : entry.certificate->claims)
      if (claim.kind == CertificateClaimKind::Issuer) {
        signed_by.push_back({" · " + tr("provenance.via", {{"issuer", safe(claim.value)}}), p.dim});
        break;
      }
    out.push_back(term::Line(std::move(signed_by)));
  } else {
    // Without a certificate the first signature that has a key id names the key. Signatures
    // without ids, or just a public key hint, still count as signed, with no key named; only when
    // all of these are absent does the line say unsigned.
    const auto keyed = std::find_if(entry.signatures.begin(), entry.signatures.end(),
                                     [](const DsseSignature& s) { return s.key_id.has_value(); });
    if (keyed != entry.signatures.end())
      out.push_back(term::Line(tr("provenance.signed_key", {{"key", safe(*keyed->key_id)}})));
    else if (!entry.signatures.empty() || entry.public_key_hint)
      out.push_back(term::Line(tr("provenance.signed_nokey")));
    else
      out.push_back(term::Line(tr("provenance.unsigned")));
  }
  // Just the first log entry is shown. A missing index or time becomes "?", so the line keeps its
  // form.
  if (!entry.tlog_entries.empty()) {
    const TlogEntry& t = entry.tlog_entries.front();
    const std::string index = t.log_index ? std::to_string(*t.log_index) : "?";
    const std::string when =
        t.integrated_time ? format_local_time(std::max<std::int64_t>(*t.integrated_time, 0)) : std::string("?");
    out.push_back(term::Line(tr("provenance.logged", {{"index", index}, {"when", when}}), p.dim));
  }
  // Added whatever the signer and log lines say, because those repeat what the attestation states
  // about itself.
  out.push_back(term::Line("⚠ " + tr("provenance.not_verified"), p.grey));
  if (state.comparison) out.push_back(comparison_line(state, p));
  return out;
}

// ---- Flow areas ----------------------------------------------------------------

struct AreaLines {
  // The area's content without its title; draw_flow adds the title in both layouts.
  Lines lines;
  // Half open: lines from `start` up to but not including `end` are marked and scrolled into view.
  // Equal values, as by default, mark nothing.
  std::size_t start = 0, end = 0;  // the cursor's row
};

// Shortens a builder id that names a workflow file to repository, file and ref:
// "host/octo/tools/.github/workflows/build.yml@refs/tags/v2" becomes "octo/tools/build.yml@v2".
// Other ids lose only their scheme.
std::string short_builder(const std::string& id) {
  std::string_view rest = id;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  const std::size_t workflows = rest.find("/.github/workflows/");
  if (workflows == std::string_view::npos) return std::string(rest);
  std::string_view repository = rest.substr(0, workflows);
  // Drops the host, which is the part before the first slash; owner and repository stay.
  if (const std::size_t slash = repository.find('/'); slash != std::string_view::npos) repository.remove_prefix(slash + 1);
  // 19 is the length of "/.github/workflows/", so the file name starts right after it.
  std::string_view file = rest.substr(workflows + 19);
  const std::size_t at = file.find('@');
  if (at == std::string_view::npos) return std::string(repository) + "/" + std::string(file);
  // Branch and tag prefixes are cut by their lengths, 11 and 10; a ref of another form is kept
  // whole.
  std::string_view ref = file.substr(at + 1);
  file = file.substr(0, at);
  while (ref.starts_with("refs/tags/")) ref.remove_prefix(10);
  while (ref.starts_with("refs/heads/")) ref.remove_prefix(11);
  return std::string(repository) + "/" + std::string(file) + "@" + std::string(ref);
}

// Dereferences state.slsa() unchecked, so this area may be asked for only when the statement
// carries SLSA provenance.
AreaLines input_lines(const ProvenanceViewState& state, const Palette& p, bool focused) {
  AreaLines out;
  const SlsaProvenance& slsa = *state.slsa();
  // `shown` holds indexes into resolved_dependencies and `hidden` the number left out. With shown
  // = {0, 4}, screen row 1 is dependency 4, and its check is looked up under 4 as well, not under
  // 1.
  auto [shown, hidden] = input_rows(state);
  for (std::size_t row = 0; row < shown.size(); ++row) {
    const ResourceDescriptor& d = slsa.resolved_dependencies[shown[row]];
    const bool on_cursor = focused && row == state.cursor;
    const SourceCheckState* source = source_of(state, shown[row]);
    using K = SourceCheckState::Kind;
    // The dot stays for a dependency that is not git or has no result yet. The filled circle
    // covers AtHead, Behind and Ahead alike; the text after the label tells them apart.
    std::string mark = "·";
    term::Style mark_style = p.grey;
    if (source && (source->kind == K::AtHead || source->kind == K::Behind || source->kind == K::Ahead)) {
      mark = "●";
      mark_style = p.green;
    } else if (source && source->kind == K::Elsewhere) {
      mark = "◐";
    } else if (source && (source->kind == K::NoCheckout || source->kind == K::Missing)) {
      mark = "○";
    }
    // A git source is shortened to the last part of its repository and seven characters of the
    // commit: "octo/tools" at "0123456789ab" gives "tools@0123456". A repository without a slash
    // is used whole.
    const auto git = parse_git_source_uri(d);
    std::string label;
    if (git) {
      const std::size_t slash = git->repository.rfind('/');
      label = git->repository.substr(slash == std::string::npos ? 0 : slash + 1) + "@" + git->commit.substr(0, 7);
    } else {
      label = label_of(d);
    }
    std::vector<term::Span> spans{{mark + " ", on_cursor ? term::Style{} : mark_style}, {safe(label), {}}};
    if (changed(state, ChangeArea::Dependency, dependency_key(d))) spans.push_back({" Δ", on_cursor ? term::Style{} : p.red});
    const term::Style dim = on_cursor ? term::Style{} : p.dim;
    if (d.is_config_source) spans.push_back({"  " + tr("provenance.config_source"), dim});
    if (git) spans.push_back({"  " + source_state_text(source), dim});
    out.lines.push_back(term::Line(std::move(spans)));
  }
  if (hidden > 0) out.lines.push_back(term::Line(tr_plural("provenance.more", hidden), p.dim));
  if (slsa.resolved_dependencies.empty()) out.lines.push_back(term::Line(tr("provenance.no_inputs"), p.dim));
  // Each dependency takes exactly one line, so the cursor doubles as the line index. The bound
  // counts the closing line too: with no inputs at all, cursor 0 marks the line that says so.
  if (focused && state.cursor < out.lines.size()) {
    out.start = state.cursor;
    out.end = state.cursor + 1;
  }
  return out;
}

// Needs SLSA provenance, like input_lines. The block has no rows to choose from, so the cursor is
// not used here.
AreaLines build_lines(const ProvenanceViewState& state, const Palette& p, bool focused) {
  AreaLines out;
  const SlsaProvenance& slsa = *state.slsa();
  // A name that builder_label knows is preferred; otherwise the id is shortened by short_builder.
  out.lines.push_back(term::Line(safe(builder_label(slsa.builder_id).value_or(short_builder(slsa.builder_id))), bold({})));
  // The outer loop fixes the order workflow, trigger, runner, whatever order the facts are stored
  // in; several facts of one kind give a line each.
  for (ProvenanceFactKind kind : {ProvenanceFactKind::Workflow, ProvenanceFactKind::Trigger, ProvenanceFactKind::Runner})
    for (const ProvenanceFact& fact : state.facts)
      if (fact.kind == kind) {
        std::string value = fact.value;
        if (kind == ProvenanceFactKind::Workflow) {
          // Cuts at "@" first because a ref can contain slashes:
          // "workflows/build.yml@refs/heads/main" must give "build.yml", while cutting at the last
          // slash first would leave "main".
          value = value.substr(0, value.find('@'));
          value = value.substr(value.rfind('/') == std::string::npos ? 0 : value.rfind('/') + 1);
        }
        out.lines.push_back(term::Line(fact_label(kind) + ": " + safe(value), p.dim));
      }
  // The finish is shown only together with a start.
  if (slsa.started_on) {
    std::string text = time_text(*slsa.started_on);
    if (slsa.finished_on) {
      std::string finish = time_text(*slsa.finished_on);
      // When the text before the first space is equal in both, the finish drops it, so a build
      // within one day shows the day once: "D 10:00" and "D 10:07" give "D 10:00 → 10:07". If
      // either text has no space, both stay whole.
      const std::size_t a = text.find(' '), b = finish.find(' ');
      if (a != std::string::npos && b != std::string::npos && text.substr(0, a) == finish.substr(0, b))
        finish = finish.substr(b + 1);
      text += " → " + finish;
    }
    out.lines.push_back(term::Line(safe(text), p.dim));
  }
  // One warning however many facts conflict; row_details shows the differing value next to each of
  // them.
  if (std::any_of(state.facts.begin(), state.facts.end(), [](const ProvenanceFact& f) { return f.provenance_says; }))
    out.lines.push_back(term::Line("⚠ " + tr("provenance.conflicts"), p.red));
  // With `start` left at 0 this marks the whole block when the area has the focus.
  if (focused) out.end = out.lines.size();
  return out;
}

// The mark goes before the subject's label and the text after it, so each carries its own style.
struct SubjectLook {
  std::string mark;
  term::Style mark_style;
  std::string text;
  term::Style text_style;
};

// A null check means the result is still to come. Differs and Unreadable are red and Matches is
// green; the remaining outcomes say nothing against the file and stay grey and dim.
SubjectLook subject_look(const SubjectCheckState* check, const Palette& p) {
  using K = SubjectCheckState::Kind;
  if (check == nullptr) return {"…", p.grey, tr("provenance.subject.checking"), p.dim};
  switch (check->kind) {
    case K::Matches: return {"✓", p.green, tr("provenance.subject.matches"), p.green};
    case K::Differs: return {"✗", p.red, tr("provenance.subject.differs"), p.red};
    case K::Unreadable:
      return {"!", p.red, tr("provenance.subject.unreadable", {message_arg("message", check->reason)}), p.red};
    case K::Missing: return {"?", p.grey, tr("provenance.subject.missing"), p.dim};
    case K::Large: return {"↵", p.grey, tr("provenance.subject.large", {{"size", format_size(check->size)}}), p.dim};
    case K::Algorithms: {
      std::string names;
      // The comma goes before each name but the first, so two names read "a, b"; the joined text
      // is sanitized once.
      for (const std::string& a : check->algorithms) names += (names.empty() ? "" : ", ") + a;
      return {"–", p.grey, tr("provenance.subject.algorithms", {{"algorithms", safe(names)}}), p.dim};
    }
    case K::Image: return {"–", p.grey, tr("provenance.subject.image"), p.dim};
    case K::NoDigest: return {"–", p.grey, tr("provenance.subject.no_digest"), p.dim};
  }
  return {};
}

// Each row pairs an OutputKind with an index into that kind's own list, subjects or byproducts.
// SLSA provenance is read just for byproduct rows, so a statement without it can still list its
// subjects.
AreaLines output_lines(const ProvenanceViewState& state, const Palette& p, bool focused) {
  AreaLines out;
  const auto rows = output_rows(state);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const bool on_cursor = focused && row == state.cursor;
    const term::Style dim = on_cursor ? term::Style{} : p.dim;
    if (rows[row].first == OutputKind::Byproduct) {
      const ResourceDescriptor& d = state.slsa()->byproducts[rows[row].second];
      out.lines.push_back(term::Line(std::vector<term::Span>{
          {"· ", {}}, {safe(label_of(d)), {}}, {"  " + tr("provenance.byproduct"), dim}}));
      continue;
    }
    const ResourceDescriptor& d = state.statement().subjects[rows[row].second];
    const SubjectLook look = subject_look(subject_check_of(state, rows[row].second), p);
    std::vector<term::Span> spans{{look.mark + " ", on_cursor ? term::Style{} : look.mark_style}, {safe(label_of(d)), {}}};
    if (changed(state, ChangeArea::Subject, subject_key(d))) spans.push_back({" Δ", on_cursor ? term::Style{} : p.red});
    spans.push_back({"  " + look.text, on_cursor ? term::Style{} : look.text_style});
    out.lines.push_back(term::Line(std::move(spans)));
  }
  if (rows.empty()) out.lines.push_back(term::Line(tr("provenance.no_outputs"), p.dim));
  // Bounded by the rows and not the lines, so the line shown for an empty list is never marked.
  if (focused && state.cursor < rows.size()) {
    out.start = state.cursor;
    out.end = state.cursor + 1;
  }
  return out;
}

// Only the area equal to state.area gets the focus, so at most one area comes back with a marked
// range.
AreaLines flow_area_lines(const ProvenanceViewState& state, FlowArea area, const Palette& p) {
  const bool focused = state.area == area;
  switch (area) {
    case FlowArea::Inputs: return input_lines(state, p, focused);
    case FlowArea::Build: return build_lines(state, p, focused);
    case FlowArea::Outputs: return output_lines(state, p, focused);
  }
  return {};
}

std::string area_title(FlowArea area) {
  switch (area) {
    case FlowArea::Inputs: return tr("provenance.inputs");
    case FlowArea::Build: return tr("provenance.build");
    case FlowArea::Outputs: return tr("provenance.outputs");
  }
  return {};
}

void draw_line_list(term::Buffer& buffer, term::Rect rect, const Lines& lines, std::size_t start, std::size_t end,
                    const Palette& p) {
  const std::size_t first = end > rect.height ? end - rect.height : 0;
  for (std::size_t r = 0; r < rect.height && first + r < lines.size(); ++r) {
    const std::size_t index = first + r;
    const auto y = static_cast<std::uint16_t>(rect.y + r);
    // A copy, because the marked row's spans are restyled below while `lines` stays as built.
    term::Line line = lines[index];
    if (index >= start && index < end) {
      for (term::Span& span : line.spans) {
        // Span colours are cleared so that the input style alone colours the marked row; bold is
        // the one modifier carried over.
        const bool was_bold = term::has(span.style.add, term::Modifier::Bold);
        span.style = {};
        if (was_bold) span.style.with(term::Modifier::Bold);
      }
      // Styles the full width of the row, so the bar goes on past the end of the text.
      buffer.set_style(term::Rect{rect.x, y, rect.width, 1}, p.input);
    }
    buffer.set_line(rect.x, y, line, rect.width);
  }
}

void draw_flow(const ProvenanceViewState& state, term::Buffer& buffer, term::Rect body, const Palette& p) {
  const auto areas = flow_areas(state);
  // Too narrow for columns: the areas are joined into one list, with an arrow line between them,
  // and scroll as one.
  if (body.width < kWideBody) {
    Lines lines;
    std::size_t start = 0, end = 0;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      if (i > 0) lines.push_back(term::Line("  ▼", p.dim));
      lines.push_back(term::Line(area_title(areas[i]), bold(p.dim)));
      AreaLines part = flow_area_lines(state, areas[i], p);
      if (areas[i] == state.area) {
        start = lines.size() + part.start;
        end = lines.size() + part.end;
      }
      lines.insert(lines.end(), part.lines.begin(), part.lines.end());
    }
    draw_line_list(buffer, body, lines, start, end, p);
    return;
  }
  std::vector<term::Rect> columns;
  if (areas.size() == 3) {
    using C = term::Constraint;
    // Shares are rounded down and the last column takes what is left: a width of 100 gives 34 and
    // 28, two gaps of 3, and 32 for the outputs.
    const auto inputs = static_cast<std::uint32_t>(body.width * 34 / 100);
    const auto build = static_cast<std::uint32_t>(body.width * 28 / 100);
    auto cut = term::split(body, term::Direction::Horizontal,
                           {C::length(inputs), C::length(3), C::length(build), C::length(3), C::min(10)});
    // Level with the first line under the titles, or with the titles when the body is one row
    // high.
    const std::uint16_t arrow_y = body.height > 1 ? body.y + 1 : body.y;
    for (std::size_t gap : {1u, 3u})
      if (cut[gap].width > 0) buffer.set_string(static_cast<std::uint16_t>(cut[gap].x + 1), arrow_y, "▶", p.dim);
    // Cuts 1 and 3 are the gaps that hold the arrows, so the areas take 0, 2 and 4.
    columns = {cut[0], cut[2], cut[4]};
  } else {
    // The loop below indexes columns by area without a check, so this branch relies on flow_areas
    // giving no more than one area whenever it does not give three.
    columns = {body};
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const term::Rect column = columns[i];
    // Without this, height - 1 would wrap around to 65535 in the unsigned 16-bit field.
    if (column.height == 0) continue;
    buffer.set_line(column.x, column.y, term::Line(area_title(areas[i]), bold(p.dim)), column.width);
    AreaLines part = flow_area_lines(state, areas[i], p);
    draw_line_list(buffer,
                   term::Rect{column.x, static_cast<std::uint16_t>(column.y + 1), column.width,
                              static_cast<std::uint16_t>(column.height - 1)},
                   part.lines, part.start, part.end, p);
  }
}

// ---- Details ---------------------------------------------------------------------

void parameter_lines(Lines& out, const std::string& heading, const std::string& json, const Palette& p) {
  // Empty parameters add nothing, not even the heading.
  if (json_text_is_empty(json)) return;
  out.push_back(term::Line(heading, p.dim));
  const auto lines = pretty_json_lines(json);
  for (std::size_t i = 0; i < lines.size() && i < kParameterLines; ++i) out.push_back(term::Line("  " + safe(lines[i])));
}

// Adds nothing when the cursor is past the rows, as it is when there are no outputs.
void output_details(Lines& out, const ProvenanceViewState& state, const Palette& p) {
  const auto rows = output_rows(state);
  if (state.cursor >= rows.size()) return;
  const bool byproduct = rows[state.cursor].first == OutputKind::Byproduct;
  const ResourceDescriptor& d =
      byproduct ? state.slsa()->byproducts[rows[state.cursor].second] : state.statement().subjects[rows[state.cursor].second];
  if (d.uri) out.push_back(label_value_line(p, tr("provenance.uri"), *d.uri));
  // Byproducts are not looked up: the index belongs to their own list and would hit the check of
  // an unrelated subject.
  const SubjectCheckState* check = byproduct ? nullptr : subject_check_of(state, rows[state.cursor].second);
  using K = SubjectCheckState::Kind;
  // Covers byproducts and subjects whose check has no result yet; the digests stated in the
  // attestation are all there is to show.
  if (check == nullptr) {
    digest_lines(out, d.digest, p);
    return;
  }
  // A path is raw bytes on disk and need not be valid UTF-8, hence the conversion before it is
  // shown.
  const std::string file = to_valid_utf8(check->file.native());
  switch (check->kind) {
    case K::Matches:
      digest_lines(out, d.digest, p);
      out.push_back(label_value_line(p, tr("provenance.file"), file));
      out.push_back(term::Line(tr("provenance.matches_note"), p.dim));
      break;
    case K::Differs:
      // Shows just the algorithm that was compared, the stated digest above the one found, in
      // place of the full digest list.
      out.push_back(label_value_line(p, tr("provenance.named"), check->algorithm + ":" + check->expected));
      out.push_back(label_value_line(p, tr("provenance.on_disk"), check->algorithm + ":" + check->actual, p.red));
      out.push_back(term::Line(tr("provenance.differs_note"), p.red));
      out.push_back(label_value_line(p, tr("provenance.file"), file));
      break;
    case K::Large:
    case K::Unreadable:
      digest_lines(out, d.digest, p);
      out.push_back(label_value_line(p, tr("provenance.file"), file));
      break;
    // The remaining outcomes show the stated digests without a file line.
    default: digest_lines(out, d.digest, p); break;
  }
}

// The problems found while reading the file, after the details of a row.
void issue_lines(Lines& out, const ProvenanceViewState& state, const Palette& p) {
  if (state.issue_texts.empty()) return;
  out.push_back(term::Line());
  for (const std::string& text : state.issue_texts) out.push_back(term::Line(safe(text), p.red));
}

// Inputs and Build return early when there is SLSA provenance. Everything else falls through, so a
// verification summary's verdict comes first and the details of the selected output follow it.
Lines row_details(const ProvenanceViewState& state, const Palette& p) {
  Lines out;
  const AttestedStatement& entry = state.entry();
  if (state.area == FlowArea::Inputs && state.slsa()) {
    auto [shown, hidden] = input_rows(state);
    // The cursor may stand on no entry, for instance when there are no inputs; the pane then has
    // no row details.
    if (state.cursor >= shown.size()) return out;
    const ResourceDescriptor& d = state.slsa()->resolved_dependencies[shown[state.cursor]];
    // The line is there in any case: the name stands in for a missing URI, and with neither the
    // value is empty.
    out.push_back(label_value_line(p, tr("provenance.uri"), d.uri ? *d.uri : d.name.value_or("")));
    digest_lines(out, d.digest, p);
    if (d.entry_point) out.push_back(label_value_line(p, tr("provenance.fact.workflow"), *d.entry_point));
    if (parse_git_source_uri(d)) {
      const SourceCheckState* source = source_of(state, shown[state.cursor]);
      std::string text = source_state_text(source);
      // The checkout's folder is added only when one is known, so without it the line holds just
      // the state.
      if (source && !source->root.empty()) text += " · " + to_valid_utf8(source->root.native());
      out.push_back(label_value_line(p, tr("provenance.checkout"), text));
    }
    return out;
  }
  if (state.area == FlowArea::Build && state.slsa()) {
    const SlsaProvenance& slsa = *state.slsa();
    for (const ProvenanceFact& fact : state.facts) {
      // Only these two kinds are read as times; other values are shown as they stand, even if they
      // look like one.
      const bool timed = fact.kind == ProvenanceFactKind::Started || fact.kind == ProvenanceFactKind::Finished;
      term::Line line = label_value_line(p, fact_label(fact.kind), timed ? time_text(fact.value) : fact.value);
      // The origin is told only with a certificate present, since that is the second place a fact
      // can come from.
      if (entry.certificate)
        line.spans.push_back(
            {"  " + tr(fact.from_provenance ? "provenance.from.predicate" : "provenance.from.certificate"), p.dim});
      // A conflicting fact carries both values: fact.value is on the line already and the
      // provenance's differing one goes into the warning.
      if (fact.provenance_says)
        line.spans.push_back({"  ⚠ " + tr("provenance.conflict", {{"value", safe(*fact.provenance_says)}}), p.red});
      out.push_back(std::move(line));
    }
    out.push_back(label_value_line(p, tr("provenance.builder_id"), slsa.builder_id));
    out.push_back(label_value_line(p, tr("provenance.build_type"), slsa.build_type));
    for (const auto& [name, version] : slsa.builder_version)
      out.push_back(label_value_line(p, tr("provenance.builder_version"), name + " " + version));
    parameter_lines(out, tr("provenance.external"), slsa.external_parameters, p);
    parameter_lines(out, tr("provenance.internal"), slsa.internal_parameters, p);
    return out;
  }
  if (const auto* vsa = std::get_if<VerificationSummary>(&entry.statement.predicate)) {
    std::string levels;
    for (const std::string& level : vsa->verified_levels) levels += (levels.empty() ? "" : " ") + level;
    // The comparison below is exact, so "passed" in small letters is not taken for PASSED. Any
    // other result keeps its own text behind a grey "?", and a missing one is shown as "?" too.
    std::string mark = "?", result = vsa->verification_result.value_or("?");
    term::Style style = p.grey;
    if (result == "PASSED") {
      mark = "✓";
      result = tr("provenance.vsa.passed");
      style = p.green;
    } else if (result == "FAILED") {
      mark = "✗";
      result = tr("provenance.vsa.failed");
      style = p.red;
    }
    out.push_back(term::Line(mark + " " + safe(result) + "  " + safe(levels), bold(style)));
    out.push_back(label_value_line(p, tr("provenance.vsa.verifier"), vsa->verifier_id));
    if (vsa->resource_uri) out.push_back(label_value_line(p, tr("provenance.vsa.resource"), *vsa->resource_uri));
    if (vsa->policy_uri) out.push_back(label_value_line(p, tr("provenance.vsa.policy"), *vsa->policy_uri));
    if (vsa->time_verified) out.push_back(label_value_line(p, tr("provenance.vsa.time"), *vsa->time_verified));
    out.push_back(term::Line(tr("provenance.vsa.note"), p.dim));
  }
  if (state.area == FlowArea::Outputs) output_details(out, state, p);
  return out;
}

// Cap on the changes listed, counted before wrapping; the counts in the header still cover all of
// them.
constexpr std::size_t kChangeLines = 500;

// Empty when the statement on show has no counterpart. kLabels is indexed by the value of
// ChangeArea and must keep the enum's order.
Lines change_lines(const ProvenanceViewState& state, const Palette& p) {
  static constexpr const char* kLabels[] = {"provenance.area.builder", "provenance.area.parameter",
                                            "provenance.area.dependency", "provenance.area.subject",
                                            "provenance.area.signer"};
  Lines out;
  const StatementPair* pair = state.shown_pair();
  if (pair == nullptr) return out;
  for (std::size_t i = 0; i < pair->changes.size() && i < kChangeLines; ++i) {
    const ProvenanceChange& c = pair->changes[i];
    std::string label = tr(kLabels[static_cast<std::size_t>(c.area)]);
    // Pads to 12 code points rather than bytes, so translated labels with accented letters still
    // line up. A label of 7 gets 5 spaces, and a longer one than 12 is not cut.
    for (std::size_t n = to_code_points(label).size(); n < 12; ++n) label += ' ';
    std::vector<term::Span> spans{{label + " ", p.dim}, {safe(c.key) + "  ", {}}};
    // A side that is absent becomes an empty string; Removed uses just the old value and Added
    // just the new one.
    const std::string old_value = safe(c.old_value.value_or("")), new_value = safe(c.new_value.value_or(""));
    switch (c.type) {
      case ChangeType::Changed:
        spans.push_back({old_value, p.red});
        spans.push_back({" → ", {}});
        spans.push_back({new_value, p.green});
        break;
      case ChangeType::Removed: spans.push_back({"− " + old_value, p.red}); break;
      case ChangeType::Added: spans.push_back({"＋ " + new_value, p.green}); break;
    }
    out.push_back(term::Line(std::move(spans)));
  }
  return out;
}

// The list of changes replaces both the row details and the reading problems. It needs a
// comparison that succeeded: a failed one holds a Message instead of pairs, and the row details
// stay.
Lines details_lines(const ProvenanceViewState& state, const Palette& p) {
  if (state.changes_view && state.comparison && std::holds_alternative<std::vector<StatementPair>>(state.comparison->result))
    return change_lines(state, p);
  Lines out = row_details(state, p);
  issue_lines(out, state, p);
  return out;
}

// Each line wrapped at word boundaries to `width`, its spans' styles kept; a
// value wider than the pane, such as a long URL, goes on over the next rows.
Lines wrapped(const Lines& lines, std::size_t width) {
  Lines out;
  for (const term::Line& line : lines)
    for (term::Line& row : term::wrap_line(line, width)) out.push_back(std::move(row));
  return out;
}

}  // namespace

void draw_provenance_view(const ProvenanceViewState& state, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  buffer.reset_area(area);
  // Comes after the reset, so an area too narrow to draw in is left blank, and before the unsigned
  // width - 2 below, which would wrap for widths under 2.
  if (area.width < 4) return;
  const Palette p = palette_of(theme);
  const term::Rect box{static_cast<std::uint16_t>(area.x + 1), area.y, static_cast<std::uint16_t>(area.width - 2), area.height};
  const std::string title =
      to_valid_utf8(state.path.filename().native()) + " · " + tr(state.json_mode ? "provenance.statement" : "provenance.flow");
  const term::Rect inner = themed_block(buffer, theme, box, title);
  // The same guard for the content rectangle, which gives up one cell on each side.
  if (inner.width < 2 || inner.height == 0) return;
  const term::Rect content{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                           inner.height};
  // Built before the split because its number of lines is one of the heights asked for.
  const Lines header = header_lines(state, p);
  using C = term::Constraint;
  // A third of the height but at least five rows: 30 gives 10, while 12 gives 5 rather than 4.
  const std::uint32_t details_height = std::max<std::uint32_t>(5, inner.height / 3);
  // The keys wrap between keys onto as many as three rows; the one that
  // closes stays whole when even those are too few.
  const std::vector<std::string> keys = key_hint_rows(tr("tui.provenance.keys"), content.width, kKeyRows);
  // From the top: header, flow or JSON, rule, details, keys. The second takes the rest: of 30 rows
  // with 4 of header, 1 of keys, 1 of rule and 10 of details, 14 remain.
  auto rows = term::split(content, term::Direction::Vertical,
                          {C::length(static_cast<std::uint32_t>(header.size())), C::min(3), C::length(1),
                           C::length(details_height), C::length(static_cast<std::uint32_t>(keys.size()))});
  // A low window can give fewer rows than asked for, so the loop stops at whichever ends first.
  for (std::size_t i = 0; i < header.size() && i < rows[0].height; ++i)
    buffer.set_line(rows[0].x, static_cast<std::uint16_t>(rows[0].y + i), header[i], rows[0].width);
  if (state.json_mode) {
    // json_scroll moves just this part; the details below have their own scroll and are drawn in
    // both modes. A scroll past the end draws no lines.
    for (std::size_t r = 0; r < rows[1].height && state.json_scroll + r < state.json_lines.size(); ++r)
      buffer.set_line(rows[1].x, static_cast<std::uint16_t>(rows[1].y + r),
                      term::Line(safe(state.json_lines[state.json_scroll + r])), rows[1].width);
  } else {
    draw_flow(state, buffer, rows[1], p);
  }
  if (rows[2].height > 0) {
    std::string rule;
    // Appended cell by cell because the character takes three bytes in UTF-8, so a string cannot
    // be filled with it as a single char.
    for (std::uint16_t i = 0; i < rows[2].width; ++i) rule += "─";
    buffer.set_string(rows[2].x, rows[2].y, rule, theme_style(theme.dialog_border));
  }
  // Wrapped before scrolling, so detail_scroll counts wrapped rows, and the same value can show
  // another part of the text once the width changes.
  const Lines details = wrapped(details_lines(state, p), rows[3].width);
  for (std::size_t r = 0; r < rows[3].height && state.detail_scroll + r < details.size(); ++r)
    buffer.set_line(rows[3].x, static_cast<std::uint16_t>(rows[3].y + r), details[state.detail_scroll + r], rows[3].width);
  for (std::size_t i = 0; i < keys.size() && i < rows[4].height; ++i)
    buffer.set_string(rows[4].x, static_cast<std::uint16_t>(rows[4].y + i), pad_or_cut_to_width(keys[i], rows[4].width),
                      p.dim);
}

// Takes just the theme from the App and gives back no cursor position.
std::optional<term::Position> modal::ProvenanceScreen::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_provenance_view(state, buffer, area, app.looks().theme);
  return std::nullopt;
}

}  // namespace quendral
