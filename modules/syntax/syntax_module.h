/* The C interface of the syntax module, libquendral_syntax.so: syntax
 * definitions found by file name or by content, their names, copyable parse
 * states, and the highlighting of one line into spans of dotted scopes.
 *
 * The module carries the highlighter and the toolkit it stands on; the
 * program opens it with dlopen the first time a view needs a syntax, so
 * that neither is mapped at start. Only this C interface crosses between
 * the two: the module may bring its own C++ runtime. Texts are UTF-8; every
 * call may come from any thread. */
#ifndef QUENDRAL_SYNTAX_MODULE_H
#define QUENDRAL_SYNTAX_MODULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version; the program uses a module of its own version only. */
#define QUENDRAL_SYNTAX_API_VERSION 1
int quendral_syntax_api_version(void);

/* A syntax is a number above 0 that stays valid while the module is loaded;
 * 0 is none. By a file name matched against the set's name patterns (a
 * name such as "x.py", "Makefile" or ".htaccess"), and by the content of a
 * sample of the text. */
int quendral_syntax_for_file_name(const char* name, size_t length);
/* By a whole file name only: a name pattern that is not of the form "*.ext"
 * ("Makefile", "CMakeLists.txt", ".htaccess*"). */
int quendral_syntax_for_whole_name(const char* name, size_t length);
int quendral_syntax_for_content(const char* sample, size_t length);
/* The syntax's name, NUL-terminated; "" for none. */
const char* quendral_syntax_name(int syntax);

/* A parse state: the syntax and where the parse stands at the start of a
 * line. Made at the start of a text, copied, and freed by the caller. */
typedef struct quendral_syntax_state quendral_syntax_state;
quendral_syntax_state* quendral_syntax_start(int syntax);
quendral_syntax_state* quendral_syntax_copy(const quendral_syntax_state* state);
void quendral_syntax_free(quendral_syntax_state* state);

/* One coloured span of a line: its byte start and length and its dotted
 * scope ("comment", "string", "keyword.control" …, static text). */
typedef void (*quendral_syntax_span)(void* context, size_t start, size_t length, const char* scope);
/* Highlights one line (valid UTF-8, without its line break) and moves the
 * state to the start of the next line. Spans come in order and never overlap;
 * text between them has no scope. */
void quendral_syntax_highlight(quendral_syntax_state* state, const char* line, size_t length,
                               quendral_syntax_span span, void* context);

#ifdef __cplusplus
}
#endif

#endif
