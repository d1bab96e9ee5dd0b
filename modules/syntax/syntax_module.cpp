// The syntax module over KSyntaxHighlighting: its repository of syntax
// definitions, loaded once on first use and shared by every caller behind
// one lock, its content sniffing through Qt's MIME database, and its
// per-line highlighter, whose text styles become the dotted scopes the
// program colours by.

#include "modules/syntax/syntax_module.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <KSyntaxHighlighting/WildcardMatcher>
#include <QMimeDatabase>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

#define QUENDRAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using KSyntaxHighlighting::Definition;
using KSyntaxHighlighting::Format;
using KSyntaxHighlighting::State;
using KSyntaxHighlighting::Theme;

// One plain mutex guards the repository, the table of known syntaxes and the shared highlighter.
// The exported functions take it and the helpers here do not, since locking it twice on one thread
// would hang.
std::mutex& module_lock() {
  static std::mutex lock;
  return lock;
}

// Qt's own messages would land on the terminal the program draws on.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The repository, made on first use and kept for the life of the process
// (Qt's teardown order at exit is not ours to decide). Under the lock.
KSyntaxHighlighting::Repository& repository() {
  static KSyntaxHighlighting::Repository* made = [] {
    // Installed before the repository is made, so that messages from loading the definitions are
    // dropped too.
    qInstallMessageHandler(quiet);
    return new KSyntaxHighlighting::Repository;
  }();
  return *made;
}

// The syntaxes handed out so far; syntax n is entry n - 1. Under the lock.
struct Known {
  // The name is kept as UTF-8 beside the definition because the C interface hands out a char
  // pointer, which a QString cannot give directly.
  Definition definition;
  std::string name;
};
std::vector<Known>& known() {
  static std::vector<Known> table;
  return table;
}

// Gives a definition its number, adding it to the table the first time. Entries are never removed
// or reordered, so the same definition gets the same number for the life of the process: the first
// one found is 1, and asking again gives 1. 0 is left free to mean no syntax.
int number_of(const Definition& definition) {
  if (!definition.isValid()) return 0;
  std::vector<Known>& table = known();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].definition == definition) return static_cast<int>(i + 1);
  table.push_back({definition, definition.name().toStdString()});
  return static_cast<int>(table.size());
}

const Known* syntax_of(int number) {
  const std::vector<Known>& table = known();
  // Numbers come from the caller, so 0, negative ones and those past the table's end give null.
  if (number <= 0 || static_cast<std::size_t>(number) > table.size()) return nullptr;
  return &table[static_cast<std::size_t>(number - 1)];
}

// The scope a text style stands for.
const char* scope_of(Theme::TextStyle style) {
  // The names run from general to particular, split by dots. Null means the stretch gets no span
  // at all, which applyFormat relies on to leave ordinary text alone.
  switch (style) {
    case Theme::Keyword: return "keyword";
    case Theme::Function: return "entity.name.function";
    case Theme::Variable: return "variable";
    case Theme::ControlFlow: return "keyword.control";
    case Theme::Operator: return "keyword.operator";
    case Theme::BuiltIn: return "support.function";
    case Theme::Extension: return "support.class";
    case Theme::Preprocessor: return "meta.preprocessor";
    case Theme::Attribute: return "entity.other.attribute-name";
    case Theme::Char: return "constant.character";
    case Theme::SpecialChar: return "constant.character.escape";
    case Theme::String: return "string";
    case Theme::VerbatimString: return "string.unquoted";
    case Theme::SpecialString: return "string.regexp";
    case Theme::Import: return "keyword.control.import";
    case Theme::DataType: return "entity.name.type";
    case Theme::DecVal:
    case Theme::BaseN:
    case Theme::Float: return "constant.numeric";
    case Theme::Constant: return "constant.language";
    case Theme::Comment:
    case Theme::CommentVar:
    case Theme::RegionMarker:
    case Theme::Information:
    case Theme::Warning:
    case Theme::Alert: return "comment";
    case Theme::Documentation: return "comment.block.documentation";
    case Theme::Annotation: return "meta.annotation";
    case Theme::Error: return "invalid";
    default: return nullptr;  // Normal, Others
  }
}

// A UTF-8 line as UTF-16, with the byte offset of every UTF-16 unit (and of
// the end). The lines are valid UTF-8; a stray byte stands for itself.
struct Utf16Line {
  QString text;
  std::vector<std::size_t> bytes;
};

// Decodes by hand to record, for each UTF-16 unit, the byte its character starts at; applyFormat
// needs this to turn Qt's positions back into byte offsets. For "é=1" the bytes are 0, 2, 3 and
// the end, 4.
Utf16Line to_utf16(const char* line, std::size_t length) {
  Utf16Line out;
  out.text.reserve(static_cast<int>(length));
  // Enough without growing: a character never takes more UTF-16 units than UTF-8 bytes, and one
  // entry is added for the end.
  out.bytes.reserve(length + 1);
  for (std::size_t at = 0; at < length;) {
    const unsigned char lead = static_cast<unsigned char>(line[at]);
    // The lead byte gives the sequence length. A continuation byte without a lead, or a lead of
    // 0xF8 and up, counts as one byte; so does a sequence the line's end cuts off, which keeps the
    // loop below from reading past it.
    std::size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (at + n > length) n = 1;
    // The mask drops the length bits of the lead, then each further byte adds six bits. For C3 A9,
    // 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9, é.
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(line[at + k]) & 0x3F);
    if (c > 0xFFFF) {
      out.text.append(QChar::highSurrogate(c));
      out.text.append(QChar::lowSurrogate(c));
      // Both halves of a surrogate pair point at the same byte, so the table keeps one entry per
      // unit. An emoji after "a" gives 0, 1, 1, 5.
      out.bytes.push_back(at);
      out.bytes.push_back(at);
    } else {
      out.text.append(QChar(static_cast<char16_t>(c)));
      out.bytes.push_back(at);
    }
    at += n;
  }
  out.bytes.push_back(length);
  return out;
}

class LineHighlighter : public KSyntaxHighlighting::AbstractHighlighter {
 public:
  // Highlights one line and returns the state at its end, which the next line has to start from so
  // that a comment or string may span lines. highlightLine calls applyFormat, whose parameters are
  // fixed by the base class, so the line, callback and context reach it through the fields, which
  // matter only during this call.
  State run(const Definition& definition, const Utf16Line& line, const State& state, quendral_syntax_span span,
            void* context) {
    // The highlighter is shared by all callers, so its definition may be the one another caller
    // left; it is set again only when it differs.
    if (!(this->definition() == definition)) setDefinition(definition);
    line_ = &line;
    span_ = span;
    context_ = context;
    State next = highlightLine(QStringView(line.text), state);
    line_ = nullptr;
    return next;
  }

 protected:
  void applyFormat(int offset, int length, const Format& format) override {
    const char* scope = scope_of(format.textStyle());
    // The negative check has to come before the casts to size_t, which would turn -1 into a huge
    // number.
    if (scope == nullptr || length <= 0 || offset < 0) return;
    // bytes has one entry more than the text has units, so an index equal to units is still valid
    // and means the line's end.
    const std::size_t units = line_->bytes.size() - 1;
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(offset), units);
    const std::size_t last = std::min<std::size_t>(first + static_cast<std::size_t>(length), units);
    const std::size_t begin = line_->bytes[first], end = line_->bytes[last];
    // A stretch that covers only the first half of a surrogate pair has begin equal to end and is
    // not reported. For "é=1", offset 2 and length 1 give begin 3 and a length of 1 byte.
    if (end > begin) span_(context_, begin, end - begin, scope);
  }

 private:
  const Utf16Line* line_ = nullptr;
  quendral_syntax_span span_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace

// A caller's place in a text: the syntax, and the state after the last line highlighted. Lines
// must be passed in order; a copy kept at some line lets highlighting start again from there.
struct quendral_syntax_state {
  Definition definition;
  State state;
};

QUENDRAL_EXPORT int quendral_syntax_api_version(void) { return QUENDRAL_SYNTAX_API_VERSION; }

QUENDRAL_EXPORT int quendral_syntax_for_file_name(const char* name, size_t length) {
  std::lock_guard hold(module_lock());
  const QString file_name = QString::fromUtf8(name, static_cast<int>(length));
  return number_of(repository().definitionForFileName(file_name));
}

QUENDRAL_EXPORT int quendral_syntax_for_whole_name(const char* name, size_t length) {
  std::lock_guard hold(module_lock());
  const QString file_name = QString::fromUtf8(name, static_cast<int>(length));
  Definition best;
  for (const Definition& definition : repository().definitions()) {
    // Only a higher priority can replace the best so far, so among equals the first in the
    // repository's order stays.
    if (best.isValid() && definition.priority() <= best.priority()) continue;
    for (const QString& pattern : definition.extensions()) {
      // Plain extension patterns such as "*.cpp" are passed over, since here the name as a whole
      // has to decide. "Makefile" or "Makefile.*" is still tried, as is a pattern with a second
      // star or a question mark.
      const bool extension_glob = pattern.startsWith(QLatin1String("*.")) && pattern.indexOf(QLatin1Char('*'), 1) < 0 &&
                                  pattern.indexOf(QLatin1Char('?')) < 0;
      if (extension_glob) continue;
      if (KSyntaxHighlighting::WildcardMatcher::exactMatch(file_name, pattern)) {
        best = definition;
        break;
      }
    }
  }
  return number_of(best);
}

QUENDRAL_EXPORT int quendral_syntax_for_content(const char* sample, size_t length) {
  std::lock_guard hold(module_lock());
  static QMimeDatabase* database = new QMimeDatabase;
  const QMimeType type = database->mimeTypeForData(QByteArray(sample, static_cast<int>(length)));
  // The default type is Qt's answer when it recognises nothing, so it counts as no syntax.
  if (!type.isValid() || type.isDefault()) return 0;
  return number_of(repository().definitionForMimeType(type.name()));
}

QUENDRAL_EXPORT const char* quendral_syntax_name(int syntax) {
  std::lock_guard hold(module_lock());
  const Known* known = syntax_of(syntax);
  return known ? known->name.c_str() : "";
}

QUENDRAL_EXPORT quendral_syntax_state* quendral_syntax_start(int syntax) {
  std::lock_guard hold(module_lock());
  const Known* known = syntax_of(syntax);
  if (!known) return nullptr;
  // An empty State stands for the beginning of a text. The caller owns the result and gives it
  // back through quendral_syntax_free.
  return new quendral_syntax_state{known->definition, State()};
}

QUENDRAL_EXPORT quendral_syntax_state* quendral_syntax_copy(const quendral_syntax_state* state) {
  if (!state) return nullptr;
  std::lock_guard hold(module_lock());
  return new quendral_syntax_state{state->definition, state->state};
}

QUENDRAL_EXPORT void quendral_syntax_free(quendral_syntax_state* state) {
  if (!state) return;
  std::lock_guard hold(module_lock());
  delete state;
}

QUENDRAL_EXPORT void quendral_syntax_highlight(quendral_syntax_state* state, const char* line, size_t length,
                                               quendral_syntax_span span, void* context) {
  if (!state) return;
  // Converted before the lock is taken: this touches only the caller's bytes, so other threads
  // need not wait for it.
  const Utf16Line text = to_utf16(line, length);
  std::lock_guard hold(module_lock());
  static LineHighlighter* highlighter = new LineHighlighter;
  // The span callback runs with the lock held, so it must not call back into functions here that
  // take the lock. The new state overwrites the old one, ready for the next line.
  state->state = highlighter->run(state->definition, text, state->state, span, context);
}
