#pragma once
// The name terms of a find query: words that must all match a name, each a
// choice of alternatives ("a|b"), negated with "!", made case-sensitive by
// the word "case:". An alternative is a substring, a wildcard ("*", "?"), a
// list of extensions ("ext:pdf;doc"), "file:" or "folder:"; one holding "/"
// tests the entry's full path instead of its name.

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quendral {

struct SubstringTerm {
  std::string pattern;  // never empty
  bool is_path = false;
  bool operator==(const SubstringTerm&) const = default;
};
struct WildcardTerm {
  std::string pattern;  // holds at least one "*" or "?"
  bool is_path = false;
  bool operator==(const WildcardTerm&) const = default;
};
struct ExtensionsTerm {
  std::vector<std::string> extensions;  // in ASCII lower case; may be empty
  bool operator==(const ExtensionsTerm&) const = default;
};
struct FilesOnlyTerm {
  bool operator==(const FilesOnlyTerm&) const = default;
};
struct FoldersOnlyTerm {
  bool operator==(const FoldersOnlyTerm&) const = default;
};

using NameTerm = std::variant<SubstringTerm, WildcardTerm, ExtensionsTerm, FilesOnlyTerm, FoldersOnlyTerm>;

struct TermGroup {
  std::vector<NameTerm> alternatives;  // never empty
  bool negated = false;
  bool operator==(const TermGroup&) const = default;
};

struct NameQuery {
  std::vector<TermGroup> groups;  // every group must match
  bool case_sensitive = false;
};

// The query's words (double quotes group white space into a word and are
// dropped) as groups; without "case:" every pattern is folded.
NameQuery parse_name_query(std::string_view query);
NameTerm parse_alternative(std::string_view piece);
// The text after "ext:" split at ";", empty pieces skipped, not trimmed.
std::vector<std::string> split_extension_list(std::string_view text);

// "?" stands for one byte and "*" for any run of bytes; the whole text must
// match.
bool wildcard_matches(std::string_view pattern, std::string_view text);

// Whether the term matches an entry: its name (folded unless the query is
// case-sensitive), whether it is a folder, and its full path (folded the same
// way), asked for only by terms with is_path.
bool term_matches(const NameTerm& term, std::string_view name, bool is_folder,
                  const std::function<std::string_view()>& full_path);

// Whether a group matches: one alternative does, or, negated, none does.
bool group_matches(const TermGroup& group, std::string_view name, bool is_folder,
                   const std::function<std::string_view()>& full_path);

}  // namespace quendral
