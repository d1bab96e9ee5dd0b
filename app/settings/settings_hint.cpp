/*
 * Builds the explanation of the row under the cursor as a list of spans, each with a look for
 * plain words, keys or warnings. settings_hint decides in order: an open search for a setting or a
 * waiting question answers alone, and only after those does the row's kind choose the wording. Row
 * data comes from the rows passed in, while the open editor, the engines and the step note are
 * read from the screen, so both must belong to the same state. The remaining functions shorten a
 * news text to a given box, word a chess engine's option and join spans.
 */
#include "app/settings/settings_hint.h"

#include "app/settings/settings_rows.h"
#include "app/settings/disk_use_clearing.h"
#include "app/settings/find_settings.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/ui/text_fit.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using Look = HintSpan::Look;

// Each label opens with a space, so it can follow the hint text directly. SettingCost::leaves
// alone gets the warning look.
void add_costs(std::vector<HintSpan>& spans, std::span<const SettingCost> costs) {
  for (SettingCost cost : costs)
    spans.push_back({" [" + render(setting_cost_label(cost)) + "]", cost == SettingCost::leaves ? Look::warning : Look::keys});
}

// The first `n` characters of `text`.
std::string first_characters(std::string_view text, std::size_t n) {
  // `at` is a byte offset that rests only on character borders: a lead byte is stepped over, then
  // its continuation bytes (10xxxxxx). For "é!" and n = 1 it goes from 0 to 2, which keeps both
  // bytes of é together.
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < text.size(); ++i) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

// Counts the bytes that are not continuation bytes. These are the borders first_characters cuts
// at, so the count can serve as its `n`.
std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string hint_text(const std::vector<HintSpan>& spans) {
  std::string out;
  for (const HintSpan& span : spans) out += span.text;
  return out;
}

std::vector<std::string> fit_news_hint(std::string_view news, std::size_t width, std::size_t height) {
  const std::string whole = tr("news.whole_tui");
  // The ellipsis is wrapped together with the text because it can push the last word onto a
  // further line, and the closing line is included so that size() is the full height.
  auto paragraph = [&](std::size_t n) {
    std::vector<std::string> lines = wrap_to_width(first_characters(news, n) + "\u2026", width);
    for (std::string& l : wrap_to_width(whole, width)) lines.push_back(std::move(l));
    return lines;
  };
  // Looks for the largest count whose paragraph fits, relying on a longer cut not taking fewer
  // lines. Zero is the fallback and is used without being measured.
  std::size_t low = 0, high = character_count(news);
  while (low < high) {
    // Rounds up: low = 3 and high = 4 test 4. Rounded down, mid would be 3 again and `low = mid`
    // would repeat forever.
    const std::size_t mid = (low + high) / 2 + (low + high) % 2;
    if (paragraph(mid).size() <= height)
      low = mid;
    else
      high = mid - 1;
  }
  return paragraph(low);
}

std::string engine_option_description(const EngineOptionFacts& option) {
  std::string what;
  if (option.type == "spin")
    what = tr("chess.option_spin", {{"min", std::to_string(option.min)}, {"max", std::to_string(option.max)}});
  else if (option.type == "check")
    what = tr("chess.option_check");
  else if (option.type == "combo") {
    std::string values;
    for (const std::string& c : option.choices) values += (values.empty() ? "" : ", ") + c;
    what = tr("chess.option_combo", {{"values", values}});
  } else {
    what = tr("chess.option_string");
  }
  // An empty default is shown as a dash, so the label is not left without a value.
  return what + " \u00b7 " +
         tr("chess.engine_default", {{"value", option.default_value.empty() ? "\u2014" : option.default_value}});
}

std::vector<HintSpan> settings_hint(const App& app, const SettingsScreen& screen, const std::vector<SettingsRow>& rows) {
  std::vector<HintSpan> spans;
  if (const auto* finding = std::get_if<edit::Finding>(&screen.edit)) {
    // The match is an index into the result for this query, so the search is run again here. With
    // no match at that index the panel stays empty.
    const std::vector<const NamedSetting*> matches = find_settings(finding->query);
    if (finding->match < matches.size()) spans.push_back({render(setting_hint(matches[finding->match]->name))});
    return spans;
  }
  if (const auto* confirm = std::get_if<edit::ConfirmChanges>(&screen.edit)) {
    bool long_files = false;
    // One changed name that begins with long_files is enough to switch both key labels to the
    // apply and cancel wording.
    for (const auto& [name, value] : confirm->changes) long_files |= name.starts_with("long_files");
    spans.push_back({confirm->question + " Enter: " +
                         tr(long_files ? "common.apply" : "settings.meaning_change_go") + " \u00b7 Esc: " +
                         tr(long_files ? "common.cancel" : "settings.meaning_change_keep"),
                     Look::warning});
    return spans;
  }
  if (const auto* clearing = std::get_if<edit::ConfirmClear>(&screen.edit)) {
    spans.push_back({disk_clear_question(screen, clearing->name), Look::warning});
    return spans;
  }
  // Covers an empty list too, where even cursor 0 is past the end.
  if (screen.cursor >= rows.size()) return spans;
  const SettingsRow& row = rows[screen.cursor];
  switch (row.kind) {
    case RowKind::Heading: break;
    case RowKind::StatusLine: {
      // A StatusLine row must carry its status. On the ask line the screen's step note, once there
      // is one, takes the place of the status text; the detail and the second step are still added
      // around it.
      const StatusLine& s = *row.status;
      if (s.detail) spans.push_back({*s.detail + " "});
      if (s.kind == StatusLineKind::ask && screen.step_note)
        spans.push_back({*screen.step_note, screen.step_note_is_error ? Look::warning : Look::plain});
      else
        spans.push_back({s.text});
      if (s.second_step)
        spans.push_back({" " + tr("settings.step.also_tui", {{"step", render(settings_step_label(*s.second_step))}})});
      break;
    }
    case RowKind::LevelChoice: {
      // row.number indexes this table and kCosts below, so both need the same four levels in the
      // same order, and the number must be 0 to 3.
      static constexpr std::string_view kLevels[] = {"names", "text", "meaning", "ask"};
      spans.push_back({tr("settings.level." + std::string(kLevels[row.number]) + ".hint")});
      // When the search settings match none of the levels, the first level's row carries the
      // remark about it.
      if (row.number == 0 && !current_find_level(app.looks().config.search))
        spans.push_back({" " + tr("settings.level.custom"), Look::warning});
      static const std::vector<SettingCost> kCosts[] = {
          {}, {SettingCost::disk, SettingCost::cpu}, {SettingCost::disk, SettingCost::cpu, SettingCost::network},
          {SettingCost::leaves}};
      add_costs(spans, kCosts[row.number]);
      break;
    }
    case RowKind::SetUpButton: spans.push_back({tr("setup.open_hint")}); break;
    case RowKind::Setting:
      spans.push_back({render(setting_hint(row.setting->name))});
      add_costs(spans, row.setting->costs());
      break;
    case RowKind::Background: spans.push_back({tr("setup.service_hint")}); break;
    case RowKind::Line: spans.push_back({row.hint}); break;
    case RowKind::NewsEntry: spans.push_back({row.value}); break;
    case RowKind::Summary:
    case RowKind::Advice:
    case RowKind::Notice: spans.push_back({row.title}); break;
    case RowKind::GuideAgain: spans.push_back({tr("guide.show_again_hint")}); break;
    case RowKind::KeysConfig: spans.push_back({tr("settings.keys_hint")}); break;
    case RowKind::SearchTool: spans.push_back({row.hint}); break;
    case RowKind::Model:
      spans.push_back({row.hint});
      spans.push_back({"  " + tr("models.keys_tui"), Look::keys});
      break;
    case RowKind::DeleteUnused: spans.push_back({tr("models.hint")}); break;
    case RowKind::DiskEntry:
      spans.push_back({row.disk->what + " " + tr("disk.cost_label") + ": " + row.disk->cost});
      if (!row.disk->paths.empty()) spans.push_back({" \u00b7 " + row.disk->paths.front().string(), Look::keys});
      break;
    case RowKind::DiskOption: spans.push_back({tr(row.number == 0 ? "models.hint" : "disk.outside_hint")}); break;
    case RowKind::ClearAll: spans.push_back({tr("disk.clear_all_hint")}); break;
    case RowKind::HistoryServer: spans.push_back({tr("settings.history_servers_hint")}); break;
    case RowKind::PreviewTool: spans.push_back({row.hint}); break;
    case RowKind::Engine: {
      // row.number is used unchecked, so the rows must have been built from the engines the screen
      // holds now.
      const EngineEntry& e = screen.engines[row.number];
      std::string text;
      // Empty parts are skipped, so the dot stands only between parts that exist: without a note,
      // the text starts with the install hint or the page.
      auto add = [&](const std::string& part) {
        if (!part.empty()) text += (text.empty() ? "" : " \u00b7 ") + part;
      };
      add(e.note.value_or(""));
      if (e.install_hint) add(tr("install.with") + " " + *e.install_hint);
      add(e.page);
      spans.push_back({text});
      break;
    }
    case RowKind::EngineTest: spans.push_back({tr("chess.engine_test_hint")}); break;
    case RowKind::EngineOption: spans.push_back({row.hint}); break;
    case RowKind::EngineReset: spans.push_back({tr("chess.engine_reset_hint")}); break;
  }
  return spans;
}

}  // namespace quendral
