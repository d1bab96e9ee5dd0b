#pragma once
// What one line of source code defines, in any language: whether it opens a
// definition (after modifiers, a keyword such as fn, class or CREATE) and the
// short label that names it («fn parse», «func Start», «main()»).

#include <string>
#include <string_view>

namespace quendral {

struct DefinitionLabel {
  std::string label;
  bool is_definition = false;
  bool operator==(const DefinitionLabel&) const = default;
};

DefinitionLabel definition_label(std::string_view line);
// The leading run of letters, digits and "_$!?.:-", without trailing "." and
// ":": «Foo::bar()» gives «Foo::bar», «Name:» gives «Name».
std::string name_token(std::string_view text);

}  // namespace quendral
