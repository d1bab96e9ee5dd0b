#pragma once
// The help: a tagline, every key as the configuration binds it (grouped, in
// one or two columns), short notes on the features with keys of their own,
// and where the configuration lives. Built anew for every frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/text.h"

namespace quendral {

struct App;

struct HelpKeyEntry {
  std::string label;
  std::string chords;  // the configured key texts joined by ", "
};

struct HelpKeyGroup {
  std::string label;
  std::vector<HelpKeyEntry> entries;
};

// The groups of the key table in order, without the actions this build or
// machine cannot carry out (desktop-only ones among them) and without
// groups left empty.
std::vector<HelpKeyGroup> help_key_groups(const App& app);

// The height of the taller column when the groups before `split` go left
// and the rest right; `group_rows` is each group's row count (heading
// included), and the groups of one column are one empty row apart.
std::size_t best_column_split(const std::vector<std::size_t>& group_rows, std::size_t split);

// The key table as lines for `width` columns: two columns when there are
// at least two groups and the width allows it, else one.
std::vector<term::Line> help_key_table(const std::vector<HelpKeyGroup>& groups, std::size_t width);

// Every line of the help for `width` columns.
std::vector<term::Line> help_lines(const App& app, std::size_t width);

// Draws the help centred in `screen`, scrolled by `scroll` lines but no
// further than its last page, and gives the scroll it drew at.
std::uint16_t draw_help(term::Buffer& buffer, term::Rect screen, const App& app, std::uint16_t scroll);

}  // namespace quendral
