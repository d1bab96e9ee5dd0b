/* Records which functions of the program run, in the order they are first
 * entered. Preloaded (LD_PRELOAD) into a build compiled with
 * -finstrument-functions: every instrumented function then calls
 * __cyg_profile_func_enter, which this library provides in place of the C
 * library's empty one. Each function entered for the first time is written
 * at once, as one line holding its offset from the program's load address in
 * hex, to the file named by QUENDRAL_START_TRACE; writing as it goes keeps
 * the record whichever way the program ends. Used by bench/start_order.sh.
 *
 * Nothing here may be instrumented or call into the program: only the C
 * library and the compiler's atomic builtins. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#define NOTRACE __attribute__((no_instrument_function))

/* Open addressing, never grows: far more slots than the program has
 * functions. A slot holds an address, 0 while free. */
enum { SLOTS = 1 << 20 };
static uintptr_t seen[SLOTS];
static uintptr_t base;
static int out = -1;

NOTRACE static int find_program(struct dl_phdr_info *info, size_t size, void *data) {
  (void)size;
  (void)data;
  base = info->dlpi_addr; /* the first object listed is the program */
  return 1;
}

NOTRACE __attribute__((constructor)) static void open_record(void) {
  const char *path = getenv("QUENDRAL_START_TRACE");
  if (path == NULL || *path == '\0') return;
  out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  dl_iterate_phdr(find_program, NULL);
}

NOTRACE static void write_offset(uintptr_t offset) {
  char line[2 + 2 * sizeof offset + 1];
  char *end = line + sizeof line;
  char *p = end;
  *--p = '\n';
  do {
    *--p = "0123456789abcdef"[offset & 15];
    offset >>= 4;
  } while (offset != 0);
  *--p = 'x';
  *--p = '0';
  ssize_t ignored = write(out, p, (size_t)(end - p));
  (void)ignored;
}

NOTRACE void __cyg_profile_func_enter(void *fn, void *caller) {
  (void)caller;
  if (out < 0) return;
  uintptr_t address = (uintptr_t)fn;
  size_t slot = (size_t)((address >> 4) * 0x9e3779b97f4a7c15ull >> 44) & (SLOTS - 1);
  for (;;) {
    uintptr_t held = __atomic_load_n(&seen[slot], __ATOMIC_RELAXED);
    if (held == address) return;
    if (held == 0) {
      uintptr_t expected = 0;
      if (__atomic_compare_exchange_n(&seen[slot], &expected, address, 0, __ATOMIC_RELAXED,
                                      __ATOMIC_RELAXED)) {
        write_offset(address - base);
        return;
      }
      if (expected == address) return;
    }
    slot = (slot + 1) & (SLOTS - 1);
  }
}

NOTRACE void __cyg_profile_func_exit(void *fn, void *caller) {
  (void)fn;
  (void)caller;
}
