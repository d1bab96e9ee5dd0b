/*
 * Builds the rows showing what each tool kind has installed, pulled and in use, and saves a kind's
 * choice. describe_preview_tools gathers the distinct programs and images, asks about them on
 * parallel threads, and lets describe_kind assemble the rows once all threads are joined.
 * tool_version answers through a process-wide cache in which equal questions share one future.
 * set_preview_tool_setting stands apart: it edits the config text and parses the outcome.
 */
#include "core/tools/preview_tools.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "core/base/utf8.h"
#include "core/config/config_edit.h"
#include "core/config/config_loader.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/tools/container_images.h"
#include "core/tools/install_line_memo.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kVersionDeadlineSeconds = 5;
constexpr std::size_t kVersionOutputCap = 65536;

// One program file as it lies on disk now, with the flag it is asked with: a
// version is kept for the session until the file is replaced or rewritten.
// Names that lead to the same file (soffice and libreoffice) share one key.
struct ProgramFile {
  fs::path file;  // with links resolved
  std::uintmax_t size = 0;
  fs::file_time_type modified;
  std::string flag;
  // Orders the keys for the map. Every field takes part, so a changed size, time or flag makes a
  // different key.
  auto operator<=>(const ProgramFile&) const = default;
};

// None when the path cannot be resolved or its size or time cannot be read; the caller then asks
// without caching.
std::optional<ProgramFile> program_file(const fs::path& path, std::string flag) {
  std::error_code error;
  ProgramFile key;
  key.file = fs::canonical(path, error);
  if (error) return std::nullopt;
  key.size = fs::file_size(key.file, error);
  if (error) return std::nullopt;
  key.modified = fs::last_write_time(key.file, error);
  if (error) return std::nullopt;
  key.flag = std::move(flag);
  return key;
}

// Answers, and the questions still running: a second asker of the same file
// waits for the first one's answer instead of starting the program again.
struct VersionCache {
  // Guards the map only; it is not held while a program runs or while an answer is awaited.
  std::mutex lock;
  std::map<ProgramFile, std::shared_future<std::optional<std::string>>> versions;
};

VersionCache& version_cache() {
  static VersionCache cache;
  return cache;
}

std::string version_flag(std::string_view name) {
  return name == "ffmpeg" || name == "plantuml" ? "-version" : "--version";
}

std::optional<std::string> probe_version(const fs::path& path, const std::string& flag) {
  ProcessCommand command = low_priority_command(path.string());
  command.arg(flag);
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kVersionDeadlineSeconds, kVersionOutputCap);
  // A run that ends unsuccessfully counts as no version, even if it printed one.
  if (!ran || !ran->success()) return std::nullopt;
  // The error output is read only when the standard output is empty, for programs that print their
  // version there.
  std::string text = to_valid_utf8(ran->out.empty() ? ran->err : ran->out);
  std::string_view rest = text;
  // The first version token within the first five lines wins. A last line without a newline is
  // still examined before the loop ends.
  for (int line = 0; line < 5 && !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    if (auto version = version_token(rest.substr(0, end))) return version;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// The chess engine's program is looked for as the board's engine choice
// looks for it: Debian puts stockfish in /usr/games, off many PATHs.
bool found_as_game(const ToolKind& kind) { return kind.id == "chess_engine"; }

// The digest goes first, then everything up to the last slash: "host/team/tool:1.2@sha256:ab"
// becomes "tool:1.2".
std::string short_image_name(std::string_view reference) {
  std::string_view name = reference.substr(0, reference.find('@'));
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return std::string(name);
}

// The first program found wins, in row order; one whose version is unknown still counts and is
// shown by its name alone.
std::optional<Message> local_text(const std::vector<ProgramProbe>& programs) {
  for (const ProgramProbe& p : programs)
    if (p.path) return Message::as_is(p.version ? p.name + " " + *p.version : p.name);
  return std::nullopt;
}

// `probes` must hold every program of the kind and, with a runtime, `image_sizes` every image set
// for it, or at() throws. describe_preview_tools fills both from the same kinds.
ToolKindRow describe_kind(const PreviewConfig& config, const ToolKind& kind,
                          const std::optional<ContainerRuntime>& runtime,
                          const std::map<std::string, ProgramProbe>& probes,
                          const std::map<std::string, std::optional<std::uint64_t>>& image_sizes) {
  ToolKindRow row;
  row.kind_id = std::string(kind.id);
  row.label = Message("ptools.kind." + row.kind_id);
  for (const auto& group : kind.extension_groups)
    for (std::string_view ext : group) {
      if (!row.extensions.empty()) row.extensions += ' ';
      row.extensions += "." + std::string(ext);
    }
  for (const ToolKindMember& member : kind.members) {
    row.member_names.emplace_back(member.name);
    for (std::string_view program : member.programs) {
      // Members may share a program or an engine; each is listed once, at its first place, and
      // that order decides which one the row names as used.
      const bool seen = std::any_of(row.programs.begin(), row.programs.end(),
                                    [&](const ProgramProbe& p) { return p.name == program; });
      if (!seen) row.programs.push_back(probes.at(std::string(program)));
    }
    const bool seen = std::any_of(row.images.begin(), row.images.end(),
                                  [&](const ImageEntry& e) { return e.engine == member.engine; });
    if (seen) continue;
    ImageEntry entry;
    entry.engine = std::string(member.engine);
    if (auto found = config.images.find(entry.engine); found != config.images.end()) entry.image = found->second;
    if (auto sizes = known_image_sizes(entry.image); sizes && !entry.image.empty())
      entry.download_size = format_megabytes(sizes->first);
    entry.description = describe_tool_images(entry.engine, entry.image);
    // The same condition under which describe_preview_tools collects a reference; the two have to
    // change together.
    if (runtime && !entry.image.empty()) entry.pulled_size = image_sizes.at(entry.image);
    row.images.push_back(std::move(entry));
  }
  // A configured value that is no tool mode leaves the choice empty, and the row is then described
  // as if nothing had been chosen.
  if (auto choice = config.tools.find(row.kind_id); choice != config.tools.end() && is_tool_mode(choice->second))
    row.choice = choice->second;
  // The first member whose lookup has an answer supplies the line, whether or not its program is
  // installed already.
  for (const ToolKindMember& member : kind.members)
    if (!member.install_key.empty())
      if (auto line = cached_preview_tool_lookup(member.install_key)) {
        row.install_line = line;
        break;
      }
  row.has_sample = kind.sample.has_value();
  // The same three kinds that set_preview_tool_setting refuses; keep both lists in step.
  row.choice_changeable = kind.id != "other" && kind.id != "drawio" && kind.id != "viruses";
  // Points into row.images, so nothing may be added to that list from here on.
  const ImageEntry* with_image = nullptr;
  for (const ImageEntry& e : row.images)
    if (!e.image.empty() && with_image == nullptr) with_image = &e;
  row.has_image = with_image != nullptr;

  const std::optional<Message> local = local_text(row.programs);
  std::optional<Message> container;
  if (runtime && with_image) {
    const std::vector<MessageArg> args{{"runtime", std::string(runtime->name)},
                                       {"image", short_image_name(with_image->image)}};
    container = Message(with_image->pulled_size ? "ptools.uses_container" : "ptools.uses_pull", args);
  }
  // Stays empty when nothing can run. The "off" choice does set a text, so it does not count as
  // nothing_used.
  std::optional<Message> uses;
  if (row.choice == "off") {
    uses = Message("ptools.choice.off");
  } else if (row.choice == "local") {
    uses = local;
  } else if (row.choice == "container") {
    // A container choice without an image, or without a runtime, names the installed program if
    // there is one.
    if (!with_image) {
      if (local) uses = Message("ptools.uses_no_image", {message_arg("engine", *local)});
    } else {
      uses = runtime ? container : local;
    }
  } else {
    // With no choice made, an installed program goes before the container, even if the image is
    // already pulled.
    uses = local ? local : container;
  }
  if (uses) {
    row.uses = *uses;
  } else {
    row.nothing_used = true;
    // The install hint names the kind's first program and appears only where no image is set; a
    // kind without programs has none to name.
    if (row.has_image || row.programs.empty())
      row.uses = Message("ptools.uses_nothing");
    else
      row.uses = Message("ptools.uses_install", {{"program", row.programs.front().name}});
  }
  return row;
}

}  // namespace

ProgramProbe tool_version(const std::string& program, bool games_folder_too) {
  ProgramProbe probe{program, games_folder_too ? find_game_program(program) : find_program(program), std::nullopt};
  if (!probe.path) return probe;
  std::string flag = version_flag(program);
  // Taken before the program is asked: if the file is replaced meanwhile, the answer lies under
  // the old size and time, and the next call makes a new key and asks again.
  std::optional<ProgramFile> key = program_file(*probe.path, flag);
  if (!key) {
    // Gone or unreadable between the lookup and now: ask, keep nothing.
    probe.version = probe_version(*probe.path, flag);
    return probe;
  }
  VersionCache& cache = version_cache();
  std::shared_future<std::optional<std::string>> answer;
  std::promise<std::optional<std::string>> mine;
  bool asks = false;
  {
    std::lock_guard hold(cache.lock);
    if (auto found = cache.versions.find(*key); found != cache.versions.end()) {
      answer = found->second;
    } else {
      // An older answer for the same file describes a program that is no
      // longer there.
      std::erase_if(cache.versions, [&](const auto& entry) { return entry.first.file == key->file; });
      answer = mine.get_future().share();
      cache.versions.emplace(*key, answer);
      asks = true;
    }
  }
  // The program runs outside the lock, so different files are asked at the same time and only
  // askers of this same file wait.
  if (asks) {
    try {
      mine.set_value(probe_version(*probe.path, flag));
    } catch (...) {
      // Passes the failure itself to everyone waiting on the future; otherwise they would see only
      // a broken promise.
      mine.set_exception(std::current_exception());
    }
  }
  // Returns at once for a finished answer and blocks while another thread is still asking.
  probe.version = answer.get();
  return probe;
}

std::vector<ToolKindRow> describe_preview_tools(const PreviewConfig& config,
                                                std::span<const ToolKind* const> kinds) {
  const std::optional<ContainerRuntime> runtime = find_container_runtime(config.container);
  std::vector<std::string> names;
  std::set<std::string> games;
  std::vector<std::string> references;
  for (const ToolKind* kind : kinds)
    for (const ToolKindMember& member : kind->members) {
      for (std::string_view program : member.programs) {
        names.emplace_back(program);
        // Kept by name: if another kind lists the same program, its one shared probe looks in the
        // games folder too.
        if (found_as_game(*kind)) games.emplace(program);
      }
      if (auto image = config.images.find(std::string(member.engine)); image != config.images.end() && runtime &&
                                                                        !image->second.empty())
        references.push_back(image->second);
    }
  // std::unique drops only equal neighbours, hence the sort: b, a, b becomes a, b, b and then a,
  // b.
  for (std::vector<std::string>* list : {&names, &references}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  // Sized before the threads start, so each one writes its own slot and no lock is needed.
  std::vector<ProgramProbe> answers(names.size());
  std::vector<std::optional<std::uint64_t>> sizes(references.size());
  {
    // Every version question at once; the runtime's image questions beside
    // them, each image once however many kinds share it.
    std::vector<std::jthread> probes;
    probes.reserve(names.size() + 1);
    // `i` is captured by value because the loop moves on while the thread runs.
    for (std::size_t i = 0; i < names.size(); ++i)
      probes.emplace_back([&answers, &names, &games, i] { answers[i] = tool_version(names[i], games.contains(names[i])); });
    // References are collected only when a runtime was found, so a list that is not empty also
    // proves `runtime` is set.
    if (!references.empty())
      probes.emplace_back([&] { sizes = container_image_sizes(runtime->path, references); });
  }
  // Leaving the block above joined every thread, so the answers are complete and may be moved
  // from.
  std::map<std::string, ProgramProbe> by_name;
  for (std::size_t i = 0; i < names.size(); ++i) by_name.emplace(names[i], std::move(answers[i]));
  std::map<std::string, std::optional<std::uint64_t>> by_reference;
  // Relies on the sizes coming back one per reference and in the same order.
  for (std::size_t i = 0; i < references.size(); ++i) by_reference.emplace(references[i], sizes[i]);
  std::vector<ToolKindRow> rows;
  rows.reserve(kinds.size());
  for (const ToolKind* kind : kinds) rows.push_back(describe_kind(config, *kind, runtime, by_name, by_reference));
  return rows;
}

std::vector<ToolKindRow> describe_preview_tools(const PreviewConfig& config) {
  std::vector<const ToolKind*> all;
  // The pointers are used after this loop, so the kinds must outlive it.
  for (const ToolKind& kind : tool_kinds()) all.push_back(&kind);
  return describe_preview_tools(config, all);
}

Result<Config> set_preview_tool_setting(const fs::path& config_path, std::string_view kind, std::string_view choice) {
  const ToolKind* found = find_tool_kind(kind);
  // The id has to match exactly, because `kind` itself becomes the last part of the key in the
  // file.
  const bool known = found != nullptr && found->id == kind && kind != "other" && kind != "drawio" && kind != "viruses";
  if (!known || !(choice.empty() || is_tool_mode(choice)))
    return Error::message("err.unknown_setting", {{"name", "preview.tools." + std::string(kind)}});
  const std::vector<std::string> key_path{"preview", "tools", std::string(kind)};
  // An empty choice removes the key instead of storing an empty string, which puts the kind back
  // to having no choice.
  Result<std::string> new_text = edit_config_text_at(config_path, [&](std::string_view old_text) {
    return choice.empty() ? remove_config_value(old_text, key_path)
                          : parse_config_toml(old_text, key_path, ConfigValue::text(choice));
  });
  if (!new_text) return std::move(new_text).error();
  return parse_config_text(*new_text);
}

}  // namespace quendral
