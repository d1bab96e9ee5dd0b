/*
 * Appends commented example blocks to the configuration file and works out the line at which an
 * editor should open. The three block adders pair a block with the header that identifies it and
 * go through add_at_config_path to add_starter_block_at, where search and append happen inside one
 * edit callback. The search also sees commented-out headers, so a second call finds the block that
 * the first one added instead of appending it again.
 */
#include "core/config/starter_blocks.h"

#include <algorithm>

#include "core/base/try.h"
#include "core/config/config_edit.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// Never a real registry: the .invalid domain is reserved for such names.
constexpr std::string_view kPlaceholderRegistry = "registry.invalid";

// The index of `header` within a block.
std::size_t header_index(std::string_view block, std::string_view header) {
  return find_header_line(block, header).value_or(0);
}

// Whether the name can stand unquoted as a TOML key. The empty name is turned away first, because
// all_of is true for an empty range.
bool bare_engine_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<StarterBlockPlace> add_at_config_path(std::string_view block, std::string_view header,
                                             std::size_t lines_past_header = 1) {
  std::optional<fs::path> path = config_file_path();
  if (!path) return Error::message("err.no_config_folder");
  return add_starter_block_at(*path, block, header, lines_past_header);
}

}  // namespace

std::optional<std::size_t> find_header_line(std::string_view text, std::string_view header) {
  std::size_t index = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '#')) ++p;
    // A carriage return stays at the end of the line, where a prefix match does not notice it.
    if (line.substr(p).starts_with(header)) return index;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
    ++index;
  }
}

std::string keys_block() {
  return "# Keys of your own: an action and its keys, in place of its default ones; [] unbinds it.\n"
         "# Every action with its keys: quendral --dump-config. Both apps read them when they start.\n"
         "[keys]\n"
         "# copy = [\"F5\", \"Ctrl+K\"]\n";
}

std::string preview_image_block(std::string_view tool) {
  std::string name(tool);
  return "# An image of your own for a preview tool: docs/previews/containers.md\n"
         "# [preview.images]\n"
         "# " + name + " = \"" + std::string(kPlaceholderRegistry) + "/" + name + ":latest\"\n";
}

std::string engine_options_header(std::string_view engine) {
  std::string key;
  if (bare_engine_name(engine)) {
    key = engine;
  } else {
    key = "\"";
    // The name my engine gives [chess.engines."my engine"]. Quotes inside a name are dropped,
    // since one would end the key early.
    for (char c : engine)
      if (c != '"') key += c;
    key += "\"";
  }
  return "[chess.engines." + key + "]";
}

std::string engine_options_block(std::string_view engine) {
  return "# The chess engine's own options, as it names them: docs/previews/chess-play.md\n"
         "# " + engine_options_header(engine) + "\n"
         "# Threads = 4\n";
}

Result<StarterBlockPlace> add_keys_block() { return add_at_config_path(keys_block(), "[keys]", 0); }

Result<StarterBlockPlace> add_preview_image_example(std::string_view tool) {
  return add_at_config_path(preview_image_block(tool), "[preview.images]");
}

Result<StarterBlockPlace> add_engine_options_block(std::string_view engine) {
  return add_at_config_path(engine_options_block(engine), engine_options_header(engine));
}

Result<StarterBlockPlace> add_starter_block_at(const fs::path& config_path, std::string_view block,
                                               std::string_view header, std::size_t lines_past_header) {
  std::size_t line = 0;
  Result<std::string> edited = edit_config_text_at(config_path, [&](std::string_view text) -> Result<std::string> {
    if (std::optional<std::size_t> at = find_header_line(text, header)) {
      line = *at + 1;
      return std::string(text);
    }
    // A file written with CR LF line ends gets the block in the same style.
    std::size_t lf = text.find('\n');
    // The first line feed alone decides the style; lf > 0 keeps the index in range when the text
    // begins with a line feed.
    bool crlf = lf != std::string::npos && lf > 0 && text[lf - 1] == '\r';
    std::string nl = crlf ? "\r\n" : "\n";
    std::string out(text);
    if (!out.empty()) {
      // An unfinished last line is ended first; otherwise the next line end would only finish it
      // and leave no blank line.
      if (out.back() != '\n') out += nl;
      out += nl;
    }
    std::size_t lines_before = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) + 1;
    line = lines_before + header_index(block, header) + lines_past_header;
    if (crlf) {
      for (char c : block) {
        if (c == '\n') out += '\r';
        out += c;
      }
    } else {
      out += block;
    }
    return out;
  });
  if (!edited) return edited.error();
  return StarterBlockPlace{config_path, line};
}

}  // namespace quendral
