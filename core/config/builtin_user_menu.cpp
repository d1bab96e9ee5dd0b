/*
 * Builds the user menu entries that need no configuration: a terminal, a SHA-256 checksum and git
 * status, each present only when a program for it is found. this_menu_machine gathers the
 * platform, environment and program lookup into one value, and make_builtin_menu works from that
 * value alone, so a caller can describe another machine. builtin_menu_entries joins the two once
 * per process.
 */
#include "core/config/builtin_user_menu.h"

#include <sys/utsname.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/platform/find_program.h"
#include "core/platform/platform_facts.h"

namespace quendral {

namespace {

// A variable that is set, valid UTF-8 and not empty.
std::optional<std::string> usable_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::string text(value);
  // Text that the UTF-8 repair would change was not valid, so it counts as unset.
  if (to_valid_utf8(text) != text) return std::nullopt;
  return text;
}

// Repeats the checks of usable_env because a MenuMachine may also be filled in by a caller.
bool usable(const std::optional<std::string>& value) {
  return value && !value->empty() && to_valid_utf8(*value) == *value;
}

std::string first_word(std::string_view text) {
  std::size_t b = text.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_first_of(" \t\n\r\f\v", b);
  return std::string(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
}

std::optional<std::string> terminal_command(const MenuMachine& m) {
  if (m.platform == "android") return std::nullopt;
  if (m.platform == "windows")
    return m.is_installed("wt") ? std::string("start \"\" wt -d .") : std::string("start \"\" powershell");
  // The terminals below open windows, so without a Wayland or X display there is no entry.
  if (!usable(m.wayland_display) && !usable(m.display)) return std::nullopt;
  std::optional<std::string> terminal;
  if (usable(m.terminal)) {
    std::string word = first_word(*m.terminal);
    // Only the first word is looked up, but the whole value is kept: "kitty --hold" checks for
    // "kitty" and runs with its option. A program that is not installed falls through to the list.
    if (!word.empty() && m.is_installed(word)) terminal = *m.terminal;
  }
  if (!terminal) {
    static constexpr std::array<std::string_view, 19> kTerminals = {
        "x-terminal-emulator", "foot",      "alacritty",      "kitty",        "wezterm",     "ghostty", "konsole",
        "gnome-terminal",      "ptyxis",    "kgx",            "xfce4-terminal", "mate-terminal", "lxterminal",
        "qterminal",           "terminator", "tilix",         "urxvt",        "st",          "xterm"};
    // The order of the list is the order of preference; the first one installed is taken.
    for (auto name : kTerminals)
      if (m.is_installed(name)) {
        terminal = std::string(name);
        break;
      }
  }
  if (!terminal) return std::nullopt;
  // nohup and & let the terminal run on apart from the shell that starts it, and the redirection
  // keeps its output off the screen.
  return "nohup " + *terminal + " >/dev/null 2>&1 &";
}

std::optional<std::string> checksum_command(const MenuMachine& m) {
  using Candidate = std::pair<std::string_view, std::string_view>;
  std::vector<Candidate> candidates;
  // Candidates stand in order of preference. Where the command has "--", a file name that begins
  // with a dash is not read as an option.
  if (m.platform == "freebsd" || m.platform == "openbsd")
    candidates = {{"sha256", "sha256 -- %f"}, {"sha256sum", "sha256sum -- %f"}, {"cksum", "cksum -a sha256 -- %f"}};
  else if (m.platform == "illumos" || m.platform == "solaris")
    candidates = {{"digest", "digest -v -a sha256 -- %f"}, {"sha256sum", "sha256sum -- %f"}};
  else if (m.platform == "windows")
    candidates = {{"certutil", "certutil -hashfile %f SHA256"}};
  else
    candidates = {{"sha256sum", "sha256sum -- %f"}, {"shasum", "shasum -a 256 -- %f"}};
  for (const auto& [program, command] : candidates)
    if (m.is_installed(program)) return std::string(command);
  return std::nullopt;
}

std::string system_name() {
  struct utsname u {};
  // When uname fails, the common case is assumed, which picks sha256sum or shasum.
  if (::uname(&u) != 0) return "linux";
  std::string name = u.sysname;
  lower_ascii_in_place(name);
  // illumos systems also report SunOS, so they come out as "solaris"; both names share one branch
  // in checksum_command.
  return name == "sunos" ? "solaris" : name;
}

}  // namespace

MenuMachine this_menu_machine() {
  MenuMachine m;
  // Termux is asked about first, because uname reports Linux on Android too.
  m.platform = is_termux() ? "android" : system_name();
  m.wayland_display = usable_env("WAYLAND_DISPLAY");
  m.display = usable_env("DISPLAY");
  m.terminal = usable_env("TERMINAL");
  m.is_installed = [](std::string_view name) { return find_program(name).has_value(); };
  return m;
}

std::vector<UserCommand> make_builtin_menu(const MenuMachine& machine) {
  std::vector<UserCommand> entries;
  if (auto terminal = terminal_command(machine))
    entries.push_back(UserCommand{"t", "usermenu.terminal", *terminal, false, std::nullopt});
  if (auto checksum = checksum_command(machine))
    entries.push_back(UserCommand{"h", "usermenu.sha256", *checksum, true, UserCommandWhen::file});
  if (machine.is_installed("git"))
    entries.push_back(UserCommand{"s", "usermenu.git_status", "git status", true, UserCommandWhen::git});
  return entries;
}

std::vector<UserCommand> builtin_menu_entries() {
  static std::once_flag once;
  static std::vector<UserCommand> entries;
  // The programs are looked up on the first call only, so one installed later shows up after a
  // restart. Each caller gets its own copy of the list.
  std::call_once(once, [] { entries = make_builtin_menu(this_menu_machine()); });
  return entries;
}

}  // namespace quendral
