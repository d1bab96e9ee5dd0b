/*
 * Judges the program's first two arguments before they are acted on, and returns either nothing or
 * the lines of an error. A leading dash sends the first argument to the option table; otherwise it
 * is a path that must exist, and may be followed by a second path. A misspelt option or value is
 * compared with the known ones by edit distance, and the nearest one close enough is offered in a
 * further line.
 */
#include "app/shell/command_line_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "core/base/utf8.h"

namespace quendral {

namespace {

constexpr std::string_view kProgramName = "quendral";

// Code points of a UTF-8 text. A byte that does not start a well-formed
// sequence stands for itself, mapped above the Unicode range so that it never
// equals a real character.
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence seq = decode_utf8_at(text, i);
    if (seq.length != 0) {
      out.push_back(seq.code_point);
      i += seq.length;
    } else {
      // Byte 0xFF becomes 0x1100FF, past the last code point 0x10FFFF. Stepping one byte keeps the
      // loop moving through malformed text.
      out.push_back(0x110000u + static_cast<unsigned char>(text[i]));
      ++i;
    }
  }
  return out;
}

// The flag is true for the line that opens an error and false for the lines that follow it.
CommandLineLine first_line(std::string key, std::vector<MessageArg> args) {
  return {Message(std::move(key), std::move(args)), true};
}

CommandLineLine did_you_mean(std::string option) {
  return {Message("cli.did_you_mean", {{"option", std::move(option)}}), false};
}

std::string join(const std::vector<std::string_view>& values, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += sep;
    out += values[i];
  }
  return out;
}

bool begins_with_dash(const std::string& arg) { return !arg.empty() && arg[0] == '-'; }

// A path argument must name something that exists, links followed.
std::optional<CommandLineError> check_path(const std::string& arg,
                                           const std::filesystem::path& current_folder,
                                           const PathExpander& expand) {
  const std::filesystem::path resolved = expand(current_folder, arg);
  // Any failure of stat counts as a missing path, a folder that may not be searched included. The
  // message quotes the argument as typed, not as expanded.
  struct stat st {};
  if (::stat(resolved.c_str(), &st) == 0) return std::nullopt;
  return CommandLineError{first_line("cli.no_folder", {{"path", arg}})};
}

// Needs at least one argument. Only the one after the option is compared with its values; later
// ones are ignored.
std::optional<CommandLineError> check_option(const std::vector<std::string>& args) {
  const std::string& a1 = args[0];
  const auto& rows = command_line_options();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const OptionRow& r) { return r.option == a1; });
  if (row == rows.end()) {
    // Without "=", find gives npos and the whole text is kept. "--hints=reset" is refused, but
    // compared as "--hints", so that option is suggested at distance 0.
    const std::string_view name = std::string_view(a1).substr(0, a1.find('='));
    std::vector<std::string_view> options;
    for (const auto& r : rows) options.push_back(r.option);
    CommandLineError error{first_line("cli.unknown_option", {{"option", a1}})};
    if (auto near = suggest_nearest(name, options)) error.push_back(did_you_mean(*near));
    error.push_back({Message("cli.help_lists"), false});
    return error;
  }
  if (args.size() < 2) {
    // Of the options that list values, this alone is refused without one.
    if (a1 == "--hints")
      return CommandLineError{
          first_line("cli.needs_value", {{"option", a1}, {"values", join(row->values, ", ")}})};
    return std::nullopt;
  }
  // The disk command reads its own forms and names every form it takes.
  if (row->values.empty() || a1 == "--disk") return std::nullopt;
  const std::string& a2 = args[1];
  if (std::find(row->values.begin(), row->values.end(), a2) != row->values.end())
    return std::nullopt;
  CommandLineError error{first_line(
      "cli.unknown_value", {{"value", a2}, {"option", a1}, {"values", join(row->values, ", ")}})};
  // The suggestion repeats the option so that it can be typed as shown: "--meaning of" leads to
  // "--meaning off".
  if (auto near = suggest_nearest(a2, row->values)) error.push_back(did_you_mean(a1 + " " + *near));
  return error;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. An empty
// value list means that a following argument is not checked.
const std::vector<OptionRow>& command_line_options() {
  static const std::vector<OptionRow> rows = {
      {"--help", {}},
      {"-h", {}},
      {"--version", {}},
      {"-V", {}},
      {"--dump-config", {}},
      {"--config-path", {}},
      {"--paths", {}},
      {"--languages", {}},
      {"--hints", {"reset"}},
      {"--whats-new", {"all"}},
      {"--index-service", {"on", "off"}},
      {"--setup-search", {}},
      {"--meaning",
       {"on", "off", "delete", "ollama", "server", "builtin", "cpu", "auto", "ask", "bench"}},
      {"--models", {"delete"}},
      {"--disk", {"clear"}},
      {"--settings", {}},
  };
  return rows;
}

std::optional<CommandLineError> check_command_line(const std::vector<std::string>& args,
                                                   const std::filesystem::path& current_folder,
                                                   const PathExpander& expand) {
  if (args.empty() || args[0] == "--index-helper") return std::nullopt;
  if (begins_with_dash(args[0])) return check_option(args);

  if (auto error = check_path(args[0], current_folder, expand)) return error;
  if (args.size() < 2) return std::nullopt;
  const std::string& a2 = args[1];
  if (!begins_with_dash(a2)) return check_path(a2, current_folder, expand);
  // An option after a folder: refused either for itself or for its place.
  if (auto error = check_command_line({a2}, current_folder, expand)) return error;
  return CommandLineError{first_line("cli.unknown_option", {{"option", a2}}),
                          did_you_mean(std::string(kProgramName) + " " + a2)};
}

// Levenshtein distance in code points, kept in one row: after i characters of input, row[j] is the
// cost of turning them into the first j of candidate. For "on" and "off" the row goes from 0 1 2 3
// to 1 0 1 2 to 2 1 1 2, giving 2.
std::size_t edit_distance(std::string_view input, std::string_view candidate) {
  const auto a = code_points(input);
  const auto b = code_points(candidate);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i + 1;
    for (std::size_t j = 0; j < b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const std::size_t above = row[j + 1];
      row[j + 1] = std::min({row[j] + 1, above + 1, diagonal + (a[i] == b[j] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

std::optional<std::string> suggest_nearest(std::string_view input,
                                           const std::vector<std::string_view>& candidates) {
  // Counted in bytes, one edit for every three, but at least 3: an input of 12 bytes allows 4.
  const std::size_t threshold = std::max<std::size_t>(input.size() / 3, 3);
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (const std::string_view candidate : candidates) {
    const std::size_t distance = edit_distance(input, candidate);
    // A candidate that the input begins passes at any distance: "--index" is 8 edits from
    // "--index-service", over its limit of 3, yet still finds it.
    if (distance > threshold && !candidate.starts_with(input)) continue;
    // Equal distances go to the alphabetically smaller candidate, so the order of the table does
    // not matter: "of" is one edit from both "on" and "off", and "off" wins.
    if (!best || distance < best_distance || (distance == best_distance && candidate < *best)) {
      best = candidate;
      best_distance = distance;
    }
  }
  if (!best) return std::nullopt;
  return std::string(*best);
}

}  // namespace quendral
