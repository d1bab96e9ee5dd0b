/*
 * Builds the texts on a panel's frame from the panel, the theme and an optional place summary. The
 * title joins the folder with a badge chosen by the kind of place, and is cut at its start so that
 * its end stays readable. The bottom border is filled by measuring first: the sort letter and the
 * status line give the widths that the centred middle text must keep clear of. A null summary is
 * allowed and simply gives no badge.
 */
#include "app/ui/panel_titles.h"

#include <algorithm>

#include "app/shell/app.h"
#include "app/term/width.h"
#include "app/ui/panel_styles.h"
#include "app/ui/text_fit.h"
#include "app/shell/text_pieces.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"

namespace quendral {
namespace {

// Room kept free of the title at the corners of the top border.
constexpr size_t kTitleMargin = 6;
// Below this many columns a middle text is not worth showing cut.
constexpr size_t kMiddleMinimum = 12;
// Characters of a commit id in the badge.
constexpr size_t kBadgeCommitLength = 7;

// The dataset's space at the foot of a panel on ZFS, once zfs has answered.
std::optional<std::string> zfs_footer_text(const Panel& panel) {
  // Both the dataset and the ratio have to be there before any text is made; the code below
  // dereferences them without further checks.
  if (!panel.zfs || !panel.zfs->dataset || panel.zfs->compress_ratio.empty()) return std::nullopt;
  const ZfsFacts& zfs = *panel.zfs;
  // A quota of 0 counts as no quota, and the free space is then shown in its place.
  if (zfs.quota != 0)
    return tr("zfs.footer_quota", {{"dataset", *zfs.dataset},
                                   {"ratio", zfs.compress_ratio},
                                   {"used", format_size(zfs.used)},
                                   {"quota", format_size(zfs.quota)}});
  return tr("zfs.footer", {{"dataset", *zfs.dataset},
                           {"ratio", zfs.compress_ratio},
                           {"used", format_size(zfs.used)},
                           {"free", format_size(zfs.available)}});
}

std::string chord_of(const App& app, Action action) {
  // An action without a terminal key gives an empty string, so the badge is still built, only with
  // no key in it.
  return terminal_key_of_action(app.looks().config.keys, action).value_or("");
}

// The first two scopes name the HistoryAll key and the upstream scope names HistoryUpstream.
// AgainstUpstream leaves the switch for the last return, so a value is returned on every path.
std::string history_badge(const App& app, HistoryScope scope) {
  switch (scope) {
    case HistoryScope::ThisBranch:
      return tr("history.badge_branch", {{"key", chord_of(app, Action::HistoryAll)}});
    case HistoryScope::AllBranches:
      return tr("history.badge_all", {{"key", chord_of(app, Action::HistoryAll)}});
    case HistoryScope::AgainstUpstream:
      break;
  }
  return tr("history.badge_upstream", {{"key", chord_of(app, Action::HistoryUpstream)}});
}

// Strips the spaces that pad_or_cut_to_width may add after the "…" when a wide character did not
// fit; left in, they would push a centred text off its middle.
std::string trim_end(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// Adds one space on each side, so the result is two columns wider than the text. The width sums in
// panel_border_texts and fit_border_text count on these two columns.
term::Line framed(std::string text, term::Style style, term::Alignment alignment) {
  term::Line line(" " + text + " ", style);
  line.aligned(alignment);
  return line;
}

}  // namespace

std::string folder_text(const std::filesystem::path& path) {
  const std::string& raw = path.native();
  if (is_valid_utf8(raw)) return raw;
  std::string out;
  out.reserve(raw.size());
  // The loop has no step of its own: decode_utf8 moves pos past what it has read.
  for (size_t pos = 0; pos < raw.size();) {
    char32_t c = term::decode_utf8(raw, pos);
    append_utf8(out, c);
  }
  return out;
}

std::string sort_letter(SortKey key, bool descending) {
  // The letter kept for a sort key that none of the cases below names.
  char letter = 'c';
  switch (key) {
    case SortKey::Name: letter = 'n'; break;
    case SortKey::Extension: letter = 'x'; break;
    case SortKey::Time: letter = 't'; break;
    case SortKey::Size: letter = 's'; break;
  }
  // Shifts from the lower to the upper case range, so 'n' becomes 'N'.
  if (descending) letter = static_cast<char>(letter - 'a' + 'A');
  return std::string(1, letter);
}

std::optional<std::string> place_badge(const App& app, const Panel& panel, const PlaceSummary* summary) {
  if (!summary) return std::nullopt;
  // Stays empty when the panel has no dataset; the snapshot badges are then still made, with an
  // empty dataset name.
  const std::string dataset = panel.zfs && panel.zfs->dataset ? *panel.zfs->dataset : std::string();
  switch (summary->kind) {
    case PlaceKind::Archive:
      return summary->read_only ? tr("dialogs.readonly") : tr("archive.badge");
    case PlaceKind::History:
      // The order of these tests decides the badge: a commit wins over the view, the view over the
      // working copy, and the scope is used only when none of them applies.
      if (summary->commit)
        return tr("history.badge_at", {{"commit", summary->commit->substr(0, kBadgeCommitLength)}});
      if (summary->view == HistoryView::Branches) return tr("branches.badge");
      if (summary->view == HistoryView::Worktrees) return tr("worktrees.badge");
      if (summary->working_copy_only) return tr("history.badge_working_copy");
      return history_badge(app, summary->scope);
    case PlaceKind::Snapshots:
      if (!summary->snapshot_name) return tr("zfs.badge_list", {{"dataset", dataset}});
      return tr("zfs.badge_at", {{"name", *summary->snapshot_name}, {"dataset", dataset}});
    case PlaceKind::Plain:
      break;
  }
  // Only a plain place gets this far. A snapshot name wins over a package name.
  if (summary->snapshot_name) return tr("zfs.badge_at", {{"name", *summary->snapshot_name}, {"dataset", dataset}});
  if (panel.package) return tr("pkg.badge", {{"name", *panel.package}});
  return std::nullopt;
}

std::string panel_title_text(const App& app, const Panel& panel, const PlaceSummary* summary) {
  std::string title = folder_text(panel.path);
  auto badge = place_badge(app, panel, summary);
  if (!badge) return title;
  title += " (";
  // summary needs no null check here, because place_badge gives no badge for a null summary and
  // the function has then already returned.
  if (summary->kind == PlaceKind::Archive && summary->image_name) title += *summary->image_name + " · ";
  title += *badge + ")";
  return title;
}

std::optional<std::string> fit_border_text(std::string_view text, size_t width, size_t left, size_t right) {
  // A centred text has equal space on both sides, so the wider neighbour counts twice; the 4
  // covers the two corners and the two spaces added by framed. With width 80, left 10 and right 3
  // the reserve is 24 and the room 56: framed, the text takes 58 of the 78 columns between the
  // corners, leaving 10 on each side.
  const size_t reserve = 2 * std::max(left, right) + 4;
  const size_t room = width > reserve ? width - reserve : 0;
  if (text_width(text) <= room) return std::string(text);
  // The minimum applies only to a text that has to be cut; a short one that fits a smaller room
  // was returned above.
  if (room < kMiddleMinimum) return std::nullopt;
  return trim_end(pad_or_cut_to_width(text, room));
}

PanelBorderTexts panel_border_texts(const App& app, unsigned side, const PlaceSummary* summary, size_t width) {
  const Panel& panel = app.panels()[side];
  const Theme& theme = app.looks().theme;
  const term::Style border = panel_border_style(theme);
  PanelBorderTexts texts;

  // Guards the unsigned subtraction: a width of 6 or less gives no room instead of wrapping round.
  // At width 80 the title gets 74 columns, before framed adds its two spaces.
  const size_t title_room = width > kTitleMargin ? width - kTitleMargin : 0;
  std::string title = cut_start_to_width(panel_title_text(app, panel, summary), title_room);
  const term::Style title_style = side == app.panels().active ? role_with_background(theme.cursor) : border;
  texts.top = framed(std::move(title), title_style, term::Alignment::Center);

  // The sort letter at the right is always there, so it is measured first.
  const std::string letter = sort_letter(panel.sort_key, panel.sort_reversed);
  // The 2 stands for the spaces that framed adds, so a one-letter text takes 3 columns.
  const size_t right_width = text_width(letter) + 2;
  const size_t between_corners = width > 2 ? width - 2 : 0;

  // The repository's status line at the left, once the work-tree status is
  // known: whole or not at all, and only where it leaves the sort letter its
  // place. Its width still holds the middle text clear of where it stands.
  size_t left_width = 0;
  if (panel.vcs) {
    std::string left = render_pieces(vcs::status_line_text(*panel.vcs, app.looks().glyphs));
    left_width = text_width(left) + 2;
    // At width 20 there are 18 columns between the corners and the letter takes 3, so the framed
    // status line may take up to 15.
    if (left_width + right_width <= between_corners)
      texts.bottom.push_back(framed(std::move(left), border, term::Alignment::Left));
  }

  std::optional<std::string> middle_text;
  // A history place with facts ends the choice here even when they do not fit. A dataset text that
  // does not fit, by contrast, lets the upstream text have its try.
  if (summary && summary->kind == PlaceKind::History && summary->facts) {
    if (auto middle = fit_border_text(*summary->facts, width, left_width, right_width))
      texts.bottom.push_back(framed(std::move(*middle), border, term::Alignment::Center));
  } else if (std::optional<std::string> zfs = zfs_footer_text(panel);
             zfs && (middle_text = fit_border_text(*zfs, width, left_width, right_width))) {
    texts.bottom.push_back(framed(std::move(*middle_text), border, term::Alignment::Center));
  } else if (panel.vcs_status_line && panel.vcs_status_line->text) {
    if (auto middle = fit_border_text(*panel.vcs_status_line->text, width, left_width, right_width))
      texts.bottom.push_back(framed(std::move(*middle), border, term::Alignment::Center));
  }
  texts.bottom.push_back(framed(letter, border, term::Alignment::Right));
  return texts;
}

}  // namespace quendral
