// The 78 named settings, in the order the Settings screen lists them.

#include "core/config/named_settings.h"

namespace quendral {
namespace {

using C = SettingCost;
using A = SettingsArea;

// Builds one table row at compile time from lists of varying length. The keys go outermost first
// into the three slots of `key_path`, the costs into `cost_slots`. For `latex_image` the keys
// preview, images, latex fill all three slots and two costs give a `cost_count` of 2; for
// `language` one slot is filled, two stay empty and the count is 0. Give at most three keys and
// three costs, since the loops do not check the bounds. The row keeps views and not copies, so the
// texts must live as long as the table, as string literals do.
constexpr NamedSetting row(std::string_view name, std::initializer_list<std::string_view> keys,
                           std::initializer_list<SettingCost> costs, SettingsArea area) {
  // The empty braces matter: `cost_slots` has no initializer of its own, and they set it to zero,
  // which is `SettingCost::disk`. An unused slot therefore looks like a real disk cost, and only
  // `cost_count` tells them apart, so read the costs through `costs()` and not from the array.
  NamedSetting s{};
  s.name = name;
  // The number of keys is not stored in the row. An empty view is the only mark of an unused slot,
  // so a key given here must not be empty itself.
  std::size_t i = 0;
  for (std::string_view k : keys) s.key_path[i++] = k;
  // `cost_count` is both the next free slot and the final count: for disk and cpu it writes slots
  // 0 and 1 and ends at 2. The order given in the row is kept, so `image_updates` yields network
  // before disk.
  for (SettingCost c : costs) s.cost_slots[s.cost_count++] = c;
  s.area = area;
  return s;
}

}  // namespace

// A row's name cannot be worked out from its key path: `theme` stands for gui.theme, while
// `tui_theme` stands for the top-level theme. The area is just as independent, as the chess rows
// sit under Previews. Names must be unique and stable, because lookup and the catalog texts go by
// them, and the keys must match the field names of the section readers. Change
// `kNamedSettingCount` together with the rows: one row too many does not compile, but one too few
// compiles and leaves a nameless row at the end.
const std::array<NamedSetting, kNamedSettingCount> NAMED_SETTINGS = {{
    row("search_text", {"search", "text"}, {C::disk, C::cpu}, A::Search),
    row("search_meaning", {"search", "meaning"}, {C::disk, C::cpu, C::network}, A::Search),
    row("search_archives", {"search", "archives"}, {C::cpu}, A::Search),
    row("search_archives_everywhere", {"search", "archives_everywhere"}, {C::disk, C::cpu}, A::Search),
    row("search_history", {"search", "history"}, {C::disk}, A::Search),
    row("search_cloud", {"search", "cloud"}, {C::network}, A::Search),
    row("cloud_read", {"search", "cloud_read"}, {C::network}, A::Search),
    row("search_tika", {"search", "tika"}, {C::disk, C::cpu, C::network}, A::Search),
    row("search_whisper", {"search", "whisper"}, {C::disk, C::cpu, C::network}, A::Search),
    row("whisper_model", {"search", "whisper_model"}, {C::disk}, A::Search),
    row("text_max_size", {"search", "text_max_size"}, {}, A::Search),
    row("max_results", {"search", "max_results"}, {}, A::Search),
    row("text_roots", {"search", "text_roots"}, {}, A::Search),
    row("names_only", {"search", "names_only"}, {}, A::Search),
    row("text_exclude", {"search", "text_exclude"}, {}, A::Search),
    row("name_roots", {"search", "name_roots"}, {}, A::Search),
    row("name_exclude", {"search", "name_exclude"}, {}, A::Search),
    row("watch", {"search", "watch"}, {C::cpu}, A::Search),
    row("meaning_engine", {"search", "meaning_engine"}, {}, A::Search),
    row("meaning_url", {"search", "meaning_url"}, {C::leaves}, A::Search),
    row("meaning_model", {"search", "meaning_model"}, {}, A::Search),
    row("meaning_key_env", {"search", "meaning_key_env"}, {}, A::Search),
    row("meaning_device", {"search", "meaning_device"}, {}, A::Search),
    row("long_files", {"search", "long_files"}, {C::disk, C::cpu}, A::Search),
    row("long_files_everything", {"search", "long_files_everything"}, {C::disk, C::cpu}, A::Search),
    row("long_files_sample", {"search", "long_files_sample"}, {}, A::Search),
    row("ask_model", {"search", "ask_model"}, {C::leaves}, A::Search),
    row("ask_code_model", {"search", "ask_code_model"}, {C::leaves}, A::Search),
    row("ask_think", {"search", "ask_think"}, {}, A::Search),
    row("ask_context", {"search", "ask_context"}, {}, A::Search),
    row("preview_prefer", {"preview", "prefer"}, {}, A::Previews),
    row("preview_container", {"preview", "container"}, {}, A::Previews),
    row("latex_image", {"preview", "images", "latex"}, {C::disk, C::network}, A::Previews),
    row("latex_auto", {"preview", "latex_auto"}, {C::cpu}, A::Previews),
    row("drawio", {"preview", "drawio"}, {C::disk, C::network, C::cpu}, A::Previews),
    row("image_updates", {"preview", "image_updates"}, {C::network, C::disk}, A::Previews),
    row("image_prune", {"preview", "image_prune"}, {}, A::Previews),
    row("ebooks", {"preview", "ebooks"}, {C::disk, C::cpu, C::network}, A::Previews),
    row("virus_scan", {"preview", "virus_scan"}, {C::disk, C::network}, A::Previews),
    row("preview_timeout", {"preview", "timeout"}, {}, A::Previews),
    row("chess_notation", {"chess", "notation"}, {}, A::Previews),
    row("chess_board", {"chess", "board"}, {}, A::Previews),
    row("chess_book", {"chess", "book"}, {}, A::Previews),
    row("chess_pieces", {"chess", "pieces"}, {}, A::Previews),
    row("chess_analysis", {"chess", "analysis"}, {C::cpu}, A::Previews),
    row("chess_engine", {"chess", "engine"}, {}, A::Previews),
    row("chess_engine_limit", {"chess", "engine_limit"}, {}, A::Previews),
    row("chess_engine_time", {"chess", "engine_time"}, {}, A::Previews),
    row("chess_engine_depth", {"chess", "engine_depth"}, {}, A::Previews),
    row("chess_engine_nodes", {"chess", "engine_nodes"}, {}, A::Previews),
    row("chess_engine_lines", {"chess", "engine_lines"}, {}, A::Previews),
    row("chess_review_limit", {"chess", "review_limit"}, {}, A::Previews),
    row("chess_review_time", {"chess", "review_time"}, {}, A::Previews),
    row("chess_review_depth", {"chess", "review_depth"}, {}, A::Previews),
    row("chess_review_nodes", {"chess", "review_nodes"}, {}, A::Previews),
    row("language", {"language"}, {}, A::Looks),
    row("theme", {"gui", "theme"}, {}, A::Looks),
    row("tui_theme", {"theme"}, {}, A::Looks),
    row("glyphs", {"glyphs"}, {}, A::Looks),
    row("font", {"gui", "font"}, {}, A::Looks),
    row("mono_font", {"gui", "mono_font"}, {}, A::Looks),
    row("icon_font", {"gui", "icon_font"}, {}, A::Looks),
    row("font_size", {"gui", "font_size"}, {}, A::Looks),
    row("line_height", {"gui", "line_height"}, {}, A::Looks),
    row("show_hidden", {"show_hidden"}, {}, A::Behaviour),
    row("confirm_delete", {"confirm_delete"}, {}, A::Behaviour),
    row("right_click", {"right_click"}, {}, A::Behaviour),
    row("hints", {"hints"}, {}, A::Behaviour),
    row("folder_sizes", {"folder_sizes"}, {C::cpu}, A::Behaviour),
    row("disk_images", {"archive", "disk_images"}, {}, A::Behaviour),
    row("git_last_commit", {"git", "last_commit"}, {C::cpu}, A::Behaviour),
    row("git_tool", {"git", "tool"}, {}, A::Behaviour),
    row("git_prefer_git", {"git", "prefer_git"}, {}, A::Behaviour),
    row("editor", {"editor"}, {}, A::Behaviour),
    row("viewer", {"viewer"}, {}, A::Behaviour),
    row("bom_viewer", {"bom_viewer"}, {}, A::Behaviour),
    row("provenance_viewer", {"provenance_viewer"}, {}, A::Behaviour),
    row("check_updates", {"check_updates"}, {C::network}, A::Privacy),
}};

}  // namespace quendral
