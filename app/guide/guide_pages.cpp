/*
 * Builds the text of the guide's pages from the current configuration and draws it.
 * guide_page_lines makes the lines of one page, with small functions that turn settings into a
 * level, a label or the list of what leaves the machine; draw_guide puts them in a frame with a
 * message or key hint below. Nothing is kept between draws, so a changed setting shows the next
 * time. The choice numbers used here are the ones guide_option_count and guide_option_changes work
 * with, and have to stay in step with them.
 */
#include "app/guide/guide_pages.h"

#include "app/shell/app.h"
#include "app/term/paragraph.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/config/key_display.h"
#include "core/config/theme.h"
#include "core/i18n/language_table.h"
#include "core/i18n/tr.h"
#include "app/ui/feature_search.h"
#include "app/guide/guide_texts.h"
#include "app/shell/looks.h"

namespace quendral {

namespace {

struct GuideStyles {
  term::Style dialog, input, accent, muted;
};

GuideStyles guide_styles(const Theme& theme) {
  GuideStyles s;
  s.dialog = theme_style(theme.dialog);
  s.input = theme_style(theme.dialog_input);
  // The accent borrows the header's text colour but sits on the dialog's background, so the dialog
  // style has to be filled in before it.
  s.accent.fg = parse_hex_color(theme.header.fg);
  s.accent.bg = s.dialog.bg;
  s.accent.with(term::Modifier::Bold);
  s.muted = s.dialog;
  s.muted.with(term::Modifier::Dim);
  return s;
}

// The same test decides the glyph switch in guide_option_changes; if the two differed, the label
// shown and the value written would disagree.
bool plain_glyphs(const Config& config) { return config.glyph_set.has_value() || config.ascii_glyphs(); }

bool is_local_address(std::string_view url) {
  return url.find("localhost") != std::string_view::npos || url.find("127.0.0.1") != std::string_view::npos ||
         url.find("[::1]") != std::string_view::npos;
}

}  // namespace

std::optional<std::size_t> guide_search_level(const Config& config) {
  const SearchConfig& s = config.search;
  // Meaning without text is a mix that none of the four levels stands for, so it has no level.
  // Otherwise text alone is 1, text with meaning 2, and a named ask_model makes it 3.
  if (!s.text) return s.meaning ? std::nullopt : std::optional<std::size_t>(0);
  if (!s.meaning) return 1;
  return s.ask_model.empty() ? 2 : 3;
}

std::vector<PrivacyOut> guide_privacy_list(const Config& config) {
  std::vector<PrivacyOut> out;
  if (config.check_updates) out.push_back({tr("guide.out_updates"), kUpdateCheckHost, false});
  const SearchConfig& s = config.search;
  // The built-in engine, or one without an address, contacts no server for the meaning search and
  // gets no entry.
  bool remote_engine = s.meaning_engine != "builtin" && !s.meaning_url.empty();
  if (s.meaning && remote_engine)
    out.push_back({tr("guide.out_meaning"), s.meaning_url, is_local_address(s.meaning_url)});
  // Asking uses the address of the meaning search but does not depend on its engine: with
  // "builtin", an address and an ask_model set, this entry appears without the one above.
  if (!s.ask_model.empty() && !s.meaning_url.empty())
    out.push_back({tr("guide.out_ask"), s.meaning_url, is_local_address(s.meaning_url)});
  return out;
}

std::string guide_theme_label(const Config& config) {
  // A theme that is no preset has no translated label and is shown by the name in the
  // configuration.
  if (is_theme_preset_name(config.theme)) return tr(theme_label_key(config.theme));
  return config.theme;
}

std::string guide_language_label(const Config& config) {
  if (config.language == "auto") return tr("settings.language_auto");
  // A code missing from the language table is shown as it is written in the configuration.
  if (auto row = language_row(config.language)) return std::string(language_table()[*row].native_name);
  return config.language;
}

std::vector<term::Line> guide_page_lines(const App& app, const GuideState& guide, std::size_t width) {
  const Config& config = app.looks().config;
  const KeyTable& keys = config.keys;
  GuideStyles st = guide_styles(app.looks().theme);
  std::vector<term::Line> lines;
  auto choice = [&](std::size_t index, const std::string& text) {
    // Padding to the full width lets the selected row's highlight reach across the whole page.
    lines.emplace_back(pad_or_cut_to_width(" " + text, width), index == guide.selected ? st.input : st.dialog);
  };
  switch (guide.page) {
    case 0: {
      lines.emplace_back(tr("guide.panels_intro"));
      lines.emplace_back("");
      for (const GuideKeyRow& row : guide_keys_table(&keys, app.looks().actions)) {
        std::string key = "  " + row.key;
        std::size_t w = text_width(row.key);
        // Keys are filled up to ten columns so that the labels line up: a key six columns wide
        // gets four spaces, and one of ten or more gets none. The width is measured in columns,
        // not bytes.
        if (w < 10) key.append(10 - w, ' ');
        lines.push_back(term::Line(std::vector<term::Span>{{key, st.accent}, {row.label, st.dialog}}));
      }
      lines.emplace_back("");
      lines.emplace_back(tr("guide.panels_more"), st.muted);
      lines.emplace_back(guide_menu_line(keys), st.muted);
      lines.emplace_back(guide_features_line(keys), st.muted);
      break;
    }
    case 1: {
      lines.emplace_back(tr("guide.find_intro", {{"key", terminal_key_of_action(keys, Action::Search).value_or("")}}));
      lines.emplace_back("");
      static constexpr const char* kLevels[] = {"settings.level.names", "settings.level.text",
                                                "settings.level.meaning", "settings.level.ask"};
      std::optional<std::size_t> level = guide_search_level(config);
      for (std::size_t i = 0; i < 4; ++i) {
        // The dot marks the level in force and the highlight marks the selection, so they can be
        // on different rows. Without a level the comparison is false for all four, and no dot is
        // drawn.
        std::string text = std::string(level == i ? "(•)" : "( )") + " " + tr(kLevels[i]);
        lines.emplace_back(pad_or_cut_to_width(text, width), i == guide.selected ? st.input : st.dialog);
        lines.emplace_back("      " + tr(std::string(kLevels[i]) + ".hint"), st.muted);
      }
      if (app.looks().actions.available(Feature::SearchSetup)) {
        lines.emplace_back("");
        lines.emplace_back(tr("guide.find_setup"), st.muted);
      }
      break;
    }
    case 2: {
      lines.emplace_back(tr("guide.looks_intro"));
      lines.emplace_back("");
      bool plain = plain_glyphs(config);
      // Indexes 0 to 3 are theme, language, glyphs and install command, in the order the key
      // handling expects.
      choice(0, tr("setting.tui_theme") + ": ‹ " + guide_theme_label(config) + " ›");
      choice(1, tr("setting.language") + ": ‹ " + guide_language_label(config) + " ›");
      choice(2, tr("setting.glyphs") + ": ‹ " + tr(plain ? "settings.glyphs_ascii" : "settings.glyphs_nerd") + " ›");
      if (guide.nerd_font_install) choice(3, tr("guide.icons_install") + " " + *guide.nerd_font_install);
      lines.emplace_back("");
      // The sample icons are left out while the plain glyphs are in use.
      if (!plain)
        lines.push_back(term::Line(std::vector<term::Span>{{"  \xef\x81\xbb \xef\x85\x9b  ", st.accent},
                                                           {tr("guide.icons_unknown"), st.dialog}}));
      lines.emplace_back(tr("guide.looks_more"), st.muted);
      break;
    }
    default: {
      lines.emplace_back(tr("guide.privacy_intro"));
      lines.emplace_back("");
      choice(0, std::string(config.check_updates ? "[x]" : "[ ]") + " " + tr("guide.privacy_update") + " (" +
                    kUpdateCheckHost + ")");
      lines.emplace_back("");
      lines.emplace_back(tr("guide.privacy_now"), st.accent);
      // The list is worked out from the configuration on every draw, so switching the update check
      // above adds or removes its entry here.
      std::vector<PrivacyOut> out = guide_privacy_list(config);
      for (const auto& o : out) {
        std::string text = "  " + o.what + " → " + o.where;
        if (o.local) text += " (" + tr("settings.privacy_local") + ")";
        lines.emplace_back(text, st.dialog);
      }
      if (out.empty()) lines.emplace_back("  " + tr("settings.privacy_nothing"), st.dialog);
      lines.emplace_back("");
      // Settings is named with its key only while this build has it.
      const bool settings = app.looks().actions.available(Action::Settings);
      lines.emplace_back(fill_placeholders(keys, tr(settings ? "guide.again_tui" : "guide.again_tui_help")), st.muted);
      break;
    }
  }
  return lines;
}

void draw_guide(term::Buffer& buffer, term::Rect screen, const App& app, const GuideState& guide) {
  term::Rect inside = themed_block(buffer, app.looks().theme, screen, guide_title(guide.page));
  // Below this size only the frame is drawn. The limit also keeps the unsigned subtractions below
  // from wrapping: the smallest inside, 30 by 6, leaves 26 columns and 3 rows for the page.
  if (inside.height < 6 || inside.width < 30) return;
  auto x = static_cast<std::uint16_t>(inside.x + 2);
  auto w = static_cast<std::uint16_t>(inside.width - 4);
  // One row stays free above the page and one between it and the bottom line: with 20 rows inside,
  // the page takes rows 1 to 17 and the bottom line is row 19, counted from 0.
  term::Rect body{x, static_cast<std::uint16_t>(inside.y + 1), w, static_cast<std::uint16_t>(inside.height - 3)};
  // Without wrapping each line takes one row, so a long text cannot push the choices below it
  // down.
  term::Paragraph(guide_page_lines(app, guide, w)).wrap(false).render(body, buffer);

  GuideStyles st = guide_styles(app.looks().theme);
  std::string text;
  term::Style style = st.muted;
  // A message takes the place of the key hints until the next key clears it; errors are red on the
  // dialog's background.
  if (guide.message) {
    text = *guide.message;
    if (guide.message_is_error) {
      style = term::Style{};
      style.fg = term::Color::named(term::NamedColor::Red);
      style.bg = st.dialog.bg;
    }
  } else {
    // The last page has its own hint, since Enter ends the guide there instead of turning the
    // page.
    text = tr(guide.page == 3 ? "guide.keys_tui_last" : "guide.keys_tui");
  }
  auto y = static_cast<std::uint16_t>(inside.y + inside.height - 1);
  buffer.set_stringn(x, y, pad_or_cut_to_width(text, w), w, style);
}

}  // namespace quendral
