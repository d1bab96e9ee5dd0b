/*
 * Scans the property text once into a flat list of atoms, dropping the parentheses between them,
 * then walks that list in pairs and splits the svn:ignore value into lines. The pairing relies on
 * an empty value still yielding an atom.
 */
#include "core/vcs/svn_ignore.h"

#include "core/base/trim.h"
#include "core/base/utf8.h"

namespace quendral::vcs {
namespace {

bool separates_atoms(char c) { return c == '\t' || c == '\n' || c == ' ' || c == '(' || c == ')'; }
bool is_atom_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::vector<std::string> property_atoms(std::string_view data) {
  std::vector<std::string> atoms;
  std::size_t at = 0;
  while (at < data.size()) {
    if (separates_atoms(data[at])) {
      ++at;
      continue;
    }
    if (data[at] >= '0' && data[at] <= '9') {
      const std::size_t start = at;
      std::uint64_t number = 0;
      bool overflow = false;
      while (at < data.size() && data[at] >= '0' && data[at] <= '9') {
        const unsigned digit = static_cast<unsigned>(data[at] - '0');
        if (number > (UINT64_MAX - digit) / 10) overflow = true;
        number = number * 10 + digit;
        ++at;
      }
      // A length beyond 64 bits counts as zero: the atom is empty and the scan resumes right after
      // the space.
      if (overflow) number = 0;
      // Digits and one whitespace byte form a length: "5 a b c" is one atom, "a b c", separators
      // included. A length past the end is cut to what is left.
      if (at < data.size() && is_atom_space(data[at])) {
        ++at;
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(number, data.size() - at));
        atoms.push_back(to_valid_utf8(data.substr(at, length)));
        at += length;
      } else {
        // Otherwise the digits stand alone: "3abc" gives "3", then "abc".
        atoms.push_back(std::string(data.substr(start, at - start)));
      }
      continue;
    }
    const std::size_t start = at;
    while (at < data.size() && !separates_atoms(data[at])) ++at;
    atoms.push_back(to_valid_utf8(data.substr(start, at - start)));
  }
  return atoms;
}

}  // namespace

std::vector<std::string> svn_ignore_patterns(std::string_view properties) {
  const std::vector<std::string> atoms = property_atoms(properties);
  std::vector<std::string> patterns;
  // Steps by two so that a value reading "svn:ignore" is not taken for a name; a last name without
  // a value is skipped.
  for (std::size_t i = 0; i + 1 < atoms.size(); i += 2) {
    if (atoms[i] != "svn:ignore") continue;
    std::string_view value = atoms[i + 1];
    while (!value.empty()) {
      const std::size_t newline = value.find('\n');
      std::string_view line = value.substr(0, newline);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line = trim(line);
      if (!line.empty()) patterns.emplace_back(line);
      if (newline == std::string_view::npos) break;
      value.remove_prefix(newline + 1);
    }
    break;
  }
  return patterns;
}

}  // namespace quendral::vcs
