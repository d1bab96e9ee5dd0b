/*
 * Turns a program path into a ready ProcessCommand, choosing between three cases: a path below the
 * Flatpak host root goes out through flatpak-spawn, a run from an AppImage folder gets a cleaned
 * environment, and anything else runs as it is. HostFacts::current() takes the snapshot that the
 * one-argument overloads hand to the overloads that do the deciding. low_priority_command builds
 * on host_command by making nice the program and the real tool its argument. forward_env_to_host
 * is a separate last step, for after the caller has set the command's variables.
 */
#include "core/platform/host_command.h"

#include <unistd.h>  // environ

#include <cstdlib>
#include <filesystem>

#include "core/platform/environment_lock.h"
#include "core/platform/find_program.h"
#include "core/platform/host_helpers.h"
#include "core/platform/platform_facts.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The components of `inner` after those of `outer`, or nothing when `outer`'s
// components are not the first ones of `inner`.
std::optional<fs::path> components_after(const fs::path& outer, const fs::path& inner) {
  // Walks both paths in step and compares whole components, so "/run/hostile" is not taken to lie
  // below "/run/host". Equal paths give an empty rest, which still counts as inside.
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return std::nullopt;
  }
  fs::path rest;
  for (; i != inner.end(); ++i)
    if (!i->empty()) rest /= *i;
  return rest;
}

bool lies_inside(const fs::path& folder, std::string_view entry) {
  return components_after(folder, fs::path(entry)).has_value();
}

// An APPDIR worth cleaning up after: an absolute folder below the root.
bool names_appimage_folder(const std::string& appdir) {
  // A value made only of slashes, such as "//", is the root folder. Accepting it would make every
  // absolute entry count as the AppImage's own.
  return !appdir.empty() && appdir.front() == '/' && appdir.find_first_not_of('/') != std::string::npos;
}

// The host's path of a program below "/run/host", inside the sandbox or not.
std::optional<std::string> path_below_host_root(const std::string& program) {
  if (program.empty() || program.front() != '/') return std::nullopt;
  std::optional<fs::path> rest = components_after(fs::path(kFlatpakHostRoot), fs::path(program));
  if (!rest) return std::nullopt;
  return "/" + rest->string();
}

}  // namespace

HostFacts HostFacts::current() {
  // Held until the copy is complete: getenv and environ give pointers into storage that a change
  // to the environment can move or free.
  std::lock_guard hold(environment_lock());
  HostFacts facts;
  facts.in_flatpak = flatpak_app_id().has_value();
  if (const char* appdir = std::getenv("APPDIR")) facts.appdir = appdir;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    const std::size_t eq = entry.find('=');
    // Skips entries without "=" and those with an empty name, which could not be set or removed by
    // name later.
    if (eq == std::string_view::npos || eq == 0) continue;
    facts.environment.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return facts;
}

std::optional<std::string> host_path_of(const std::string& program) {
  if (!flatpak_app_id().has_value()) return std::nullopt;
  return path_below_host_root(program);
}

void adjust_child_env(ProcessCommand& command, const std::string& appdir, const EnvSnapshot& snapshot) {
  if (names_appimage_folder(appdir)) {
    // The bare folder is what the quick substring test below looks for; with a trailing slash left
    // on, a value holding just the folder would be passed over. That test only rules variables
    // out, and lies_inside then decides for each entry.
    std::string needle = appdir;
    while (needle.size() > 1 && needle.back() == '/') needle.pop_back();
    const fs::path folder(needle);
    for (const auto& [name, value] : snapshot) {
      if (value.find(needle) == std::string::npos) continue;
      std::string kept;
      bool any = false;
      std::string_view rest = value;
      while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // With the folder "/tmp/m", "/tmp/m/bin::/usr/bin" becomes ":/usr/bin": the first entry
        // goes, while the empty one stays because it can have a meaning of its own in a path list.
        // `any` is tracked apart from `kept`, since a kept empty entry leaves `kept` empty too.
        if (entry.empty() || !lies_inside(folder, entry)) {
          if (any) kept += ':';
          kept += entry;
          any = true;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
      if (!any)
        command.remove_env(name);
      else if (kept != value)
        command.set_env(name, kept);
    }
  }
  // Outside the folder check on purpose, so these five go even when `appdir` was turned down.
  for (const char* name : {"APPDIR", "APPIMAGE", "ARGV0", "GDK_BACKEND", "GTK_THEME"}) command.remove_env(name);
}

ProcessCommand host_command(const std::string& program) { return host_command(program, HostFacts::current()); }

ProcessCommand host_command(const std::string& program, const HostFacts& facts) {
  if (facts.in_flatpak) {
    // A program that is not below the host root belongs to the sandbox, and falls through to be
    // started directly.
    if (std::optional<std::string> on_host = path_below_host_root(program)) return flatpak_host_command(*on_host);
  }
  ProcessCommand command(program);
  if (facts.appdir && names_appimage_folder(*facts.appdir)) adjust_child_env(command, *facts.appdir, facts.environment);
  return command;
}

ProcessCommand low_priority_command(const std::string& program) {
  std::optional<std::string> nice;
  if (std::optional<fs::path> found = find_program("nice")) nice = found->string();
  return low_priority_command(program, HostFacts::current(), nice);
}

ProcessCommand low_priority_command(const std::string& program, const HostFacts& facts,
                                    const std::optional<std::string>& local_nice) {
  std::optional<std::string> nice = local_nice;
  std::string target = program;
  // Both paths have to be the host's, as nice itself will look up the target there.
  // "/run/host/usr/bin/git" ends up as flatpak-spawn --host --watch-bus /usr/bin/nice -n 19
  // /usr/bin/git; host_command strips the root from nice, and `target` is already stripped.
  if (facts.in_flatpak) {
    if (std::optional<std::string> on_host = path_below_host_root(program)) {
      nice = (fs::path(kFlatpakHostRoot) / "usr/bin/nice").string();
      target = *on_host;
    }
  }
  // Without a nice the tool still runs, at normal priority.
  if (!nice) return host_command(program, facts);
  ProcessCommand command = host_command(*nice, facts);
  command.arg("-n").arg("19").arg(target);
  return command;
}

ProcessCommand forward_env_to_host(const ProcessCommand& command) {
  if (command.program != "flatpak-spawn") return command;
  ProcessCommand out("flatpak-spawn");
  std::size_t i = 0;
  // Copies the leading "--" options only and stops at the program's name. The --env options must
  // come before that name, or they would reach the program as its own arguments.
  for (; i < command.args.size(); ++i) {
    const std::string& a = command.args[i];
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) break;
    out.arg(a);
  }
  for (const auto& [name, value] : command.env)  // std::map: ascending byte order
    if (value) out.arg("--env=" + name + "=" + *value);
  for (; i < command.args.size(); ++i) out.arg(command.args[i]);
  out.cwd = command.cwd;
  return out;
}

}  // namespace quendral
