// The 78 named settings, in the order the Settings screen lists them.

#include "core/config/named_settings.h"

namespace quendral {
namespace {

using C = SettingCost;
using A = SettingsArea;

constexpr NamedSetting row(std::string_view name, std::initializer_list<std::string_view> keys,
                           std::initializer_list<SettingCost> costs, SettingsArea area) {
  NamedSetting s{};
  s.name = name;
  std::size_t i = 0;
  for (std::string_view k : keys) s.key_path[i++] = k;
  for (SettingCost c : costs) s.cost_slots[s.cost_count++] = c;
  s.area = area;
  return s;
}

}  // namespace

const std::array<NamedSetting, kNamedSettingCount> NAMED_SETTINGS = {{
    row("search_text", {"search", "text"}, {C::disk, C::cpu}, A::search),
    row("search_meaning", {"search", "meaning"}, {C::disk, C::cpu, C::network}, A::search),
    row("search_archives", {"search", "archives"}, {C::cpu}, A::search),
    row("search_archives_everywhere", {"search", "archives_everywhere"}, {C::disk, C::cpu}, A::search),
    row("search_history", {"search", "history"}, {C::disk}, A::search),
    row("search_cloud", {"search", "cloud"}, {C::network}, A::search),
    row("cloud_read", {"search", "cloud_read"}, {C::network}, A::search),
    row("search_tika", {"search", "tika"}, {C::disk, C::cpu, C::network}, A::search),
    row("search_whisper", {"search", "whisper"}, {C::disk, C::cpu, C::network}, A::search),
    row("whisper_model", {"search", "whisper_model"}, {C::disk}, A::search),
    row("text_max_size", {"search", "text_max_size"}, {}, A::search),
    row("max_results", {"search", "max_results"}, {}, A::search),
    row("text_roots", {"search", "text_roots"}, {}, A::search),
    row("names_only", {"search", "names_only"}, {}, A::search),
    row("text_exclude", {"search", "text_exclude"}, {}, A::search),
    row("name_roots", {"search", "name_roots"}, {}, A::search),
    row("name_exclude", {"search", "name_exclude"}, {}, A::search),
    row("watch", {"search", "watch"}, {C::cpu}, A::search),
    row("meaning_engine", {"search", "meaning_engine"}, {}, A::search),
    row("meaning_url", {"search", "meaning_url"}, {C::leaves}, A::search),
    row("meaning_model", {"search", "meaning_model"}, {}, A::search),
    row("meaning_key_env", {"search", "meaning_key_env"}, {}, A::search),
    row("meaning_device", {"search", "meaning_device"}, {}, A::search),
    row("long_files", {"search", "long_files"}, {C::disk, C::cpu}, A::search),
    row("long_files_everything", {"search", "long_files_everything"}, {C::disk, C::cpu}, A::search),
    row("long_files_sample", {"search", "long_files_sample"}, {}, A::search),
    row("ask_model", {"search", "ask_model"}, {C::leaves}, A::search),
    row("ask_code_model", {"search", "ask_code_model"}, {C::leaves}, A::search),
    row("ask_think", {"search", "ask_think"}, {}, A::search),
    row("ask_context", {"search", "ask_context"}, {}, A::search),
    row("preview_prefer", {"preview", "prefer"}, {}, A::previews),
    row("preview_container", {"preview", "container"}, {}, A::previews),
    row("latex_image", {"preview", "images", "latex"}, {C::disk, C::network}, A::previews),
    row("latex_auto", {"preview", "latex_auto"}, {C::cpu}, A::previews),
    row("drawio", {"preview", "drawio"}, {C::disk, C::network, C::cpu}, A::previews),
    row("image_updates", {"preview", "image_updates"}, {C::network, C::disk}, A::previews),
    row("image_prune", {"preview", "image_prune"}, {}, A::previews),
    row("ebooks", {"preview", "ebooks"}, {C::disk, C::cpu, C::network}, A::previews),
    row("virus_scan", {"preview", "virus_scan"}, {C::disk, C::network}, A::previews),
    row("preview_timeout", {"preview", "timeout"}, {}, A::previews),
    row("chess_notation", {"chess", "notation"}, {}, A::previews),
    row("chess_board", {"chess", "board"}, {}, A::previews),
    row("chess_book", {"chess", "book"}, {}, A::previews),
    row("chess_pieces", {"chess", "pieces"}, {}, A::previews),
    row("chess_analysis", {"chess", "analysis"}, {C::cpu}, A::previews),
    row("chess_engine", {"chess", "engine"}, {}, A::previews),
    row("chess_engine_limit", {"chess", "engine_limit"}, {}, A::previews),
    row("chess_engine_time", {"chess", "engine_time"}, {}, A::previews),
    row("chess_engine_depth", {"chess", "engine_depth"}, {}, A::previews),
    row("chess_engine_nodes", {"chess", "engine_nodes"}, {}, A::previews),
    row("chess_engine_lines", {"chess", "engine_lines"}, {}, A::previews),
    row("chess_review_limit", {"chess", "review_limit"}, {}, A::previews),
    row("chess_review_time", {"chess", "review_time"}, {}, A::previews),
    row("chess_review_depth", {"chess", "review_depth"}, {}, A::previews),
    row("chess_review_nodes", {"chess", "review_nodes"}, {}, A::previews),
    row("language", {"language"}, {}, A::looks),
    row("theme", {"gui", "theme"}, {}, A::looks),
    row("tui_theme", {"theme"}, {}, A::looks),
    row("glyphs", {"glyphs"}, {}, A::looks),
    row("font", {"gui", "font"}, {}, A::looks),
    row("mono_font", {"gui", "mono_font"}, {}, A::looks),
    row("icon_font", {"gui", "icon_font"}, {}, A::looks),
    row("font_size", {"gui", "font_size"}, {}, A::looks),
    row("line_height", {"gui", "line_height"}, {}, A::looks),
    row("show_hidden", {"show_hidden"}, {}, A::behaviour),
    row("confirm_delete", {"confirm_delete"}, {}, A::behaviour),
    row("right_click", {"right_click"}, {}, A::behaviour),
    row("hints", {"hints"}, {}, A::behaviour),
    row("folder_sizes", {"folder_sizes"}, {C::cpu}, A::behaviour),
    row("disk_images", {"archive", "disk_images"}, {}, A::behaviour),
    row("git_last_commit", {"git", "last_commit"}, {C::cpu}, A::behaviour),
    row("git_tool", {"git", "tool"}, {}, A::behaviour),
    row("git_prefer_git", {"git", "prefer_git"}, {}, A::behaviour),
    row("editor", {"editor"}, {}, A::behaviour),
    row("viewer", {"viewer"}, {}, A::behaviour),
    row("bom_viewer", {"bom_viewer"}, {}, A::behaviour),
    row("provenance_viewer", {"provenance_viewer"}, {}, A::behaviour),
    row("check_updates", {"check_updates"}, {C::network}, A::privacy),
}};

}  // namespace quendral
