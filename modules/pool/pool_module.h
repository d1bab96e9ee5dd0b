#pragma once
// The pool module: oneTBB's work-stealing pool behind a small C interface, a
// shared library that the name scans, the name-index build and the folder
// measures open the first time they hand work to the pool, so that TBB (and
// the C++ runtime it needs) is never mapped by the start or the panels.
//
// A task is a C function and its context; it must not throw (the caller's
// side catches what its own tasks throw before they return here).

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUENDRAL_POOL_API_VERSION 3

typedef void (*quendral_pool_task)(void* context, size_t index);
typedef void (*quendral_pool_body)(void* context);
typedef int (*quendral_pool_step)(void* context, size_t index);

int quendral_pool_api_version(void);

// How many threads the calling thread's pool runs tasks on, itself included.
size_t quendral_pool_threads(void);

// Runs task(context, i) for every i below count, on the calling thread's
// pool, and returns when all have run.
void quendral_pool_run(size_t count, quendral_pool_task task, void* context);

// Runs body(context) on the calling thread inside a private pool of one
// thread: what it hands to quendral_pool_run runs there, task after task.
void quendral_pool_run_alone(quendral_pool_body body, void* context);

// Runs body(context) inside the space pool while the caller waits: an arena
// of its own, made on first use, with as many threads as the machine runs at
// once (at least 2), 64 MiB stacks for its workers, which are named
// "quendral-space-" and their index while they work in it.
void quendral_pool_space_run(quendral_pool_body body, void* context);

// Runs step(context, i) for every i below count on the calling thread's
// pool, the range split by halves. Once a step answers non-zero the steps
// not yet begun are left out, and the answer is non-zero; else 0.
int quendral_pool_map(size_t count, quendral_pool_step step, void* context);

// Waits for the pool's worker threads to end; called once, as the program
// exits, so that no worker is left running while the process tears down.
// Returns 0 when some thread still had work in the pool and the workers were
// left alone.
int quendral_pool_finish(void);

#ifdef __cplusplus
}
#endif
