#pragma once
// The highlighter's set of syntaxes, reached through the syntax module
// (modules/syntax), which is opened the first time a syntax is asked for:
// until then neither the highlighter nor Qt is mapped. Without the module
// there is no syntax and every text is plain. Safe on any thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quendral {

// One syntax of the set.
struct Syntax {
  int id = 0;
  std::string name;
  bool operator==(const Syntax& other) const { return id == other.id; }
};

// By a file name matched against the set's name patterns ("x.py",
// "Makefile", ".htaccess"); none when no pattern takes it.
std::optional<Syntax> syntax_for_file_name(std::string_view name);
// By a whole name only, never by an extension pattern ("Makefile",
// "CMakeLists.txt", ".htaccess"): "notes.pl" finds nothing here.
std::optional<Syntax> syntax_for_whole_name(std::string_view name);
// By the content of a sample of the text (the toolkit's content sniffing).
std::optional<Syntax> syntax_for_content(std::string_view sample);

// Where a parse stands at the start of a line. Copyable; a default-made
// state belongs to no syntax and highlights nothing.
class ParseState {
 public:
  ParseState() = default;
  // The state at the start of a text in `syntax`.
  explicit ParseState(const Syntax& syntax);
  ParseState(const ParseState& other);
  ParseState& operator=(const ParseState& other);
  ParseState(ParseState&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ParseState& operator=(ParseState&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~ParseState();

  bool valid() const { return handle_ != nullptr; }

  // Parses one line (valid UTF-8, without its line break), calling `span`
  // for every coloured span in order (byte start, length, dotted scope), and
  // moves on to the start of the next line.
  void highlight(std::string_view line,
                 const std::function<void(std::size_t start, std::size_t length, const char* scope)>& span);

 private:
  struct Handle;
  Handle* handle_ = nullptr;
};

// Whether the module has been opened in this process (for tests of what a
// start maps).
bool syntax_module_opened();

}  // namespace quendral
