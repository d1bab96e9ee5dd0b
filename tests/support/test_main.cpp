// The test program's main: the tests, then a wait for the threads the last
// tests left winding down (jobs finishing, readers of ended children) to
// be gone before the program ends, and the settings of the leak check
// that runs at the end of a sanitized build.
//
// That check stops every thread and reads, beside its stack, its
// thread-local blocks. The blocks of libraries opened at run time (the
// modules, and libraries they pull in and close again) can be gone under
// it, and the check then crashes ("Tracer caught signal 11") though every
// test passed. So it leaves thread-local blocks out; what only they hold,
// the per-thread data of glib and the loader's records of opened
// libraries, is not ours and is named below.

#include <dirent.h>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

int thread_count() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
  }
  return count;
}

// Until the number of threads has stayed the same for a while, at most a
// few seconds: threads that wait for ever (a server's accept loop) keep
// it steady, those on their way out leave it.
void let_threads_settle() {
  using namespace std::chrono;
  const auto give_up = steady_clock::now() + seconds(5);
  int last = thread_count();
  auto steady_since = steady_clock::now();
  while (steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(50));
    const int now = thread_count();
    if (now != last) {
      last = now;
      steady_since = steady_clock::now();
    } else if (steady_clock::now() - steady_since >= milliseconds(300)) {
      return;
    }
  }
}

}  // namespace

extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\n"
         "leak:_dl_map_object_deps\n"
         "leak:add_to_global_resize\n";
}

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  let_threads_settle();
  return failed;
}
