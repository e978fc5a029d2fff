// The benchmark program itself: what must be seen by every library of the process, and nothing
// of Quillnote. It holds the counting operator new (tests/allocation) and the counting malloc
// (the memory table), which replace the allocators of the whole process, and loads the cases
// (quillnote_benchmark_cases.so, main.cpp) with dlopen(RTLD_LOCAL), so that today's libraries,
// which the cases link, stay out of the process's global scope: a release's renamed libraries,
// loaded the same way by a driver (releases/), then bind to themselves and not to today's
// functions of the same names. See README.md.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
// Counting is on only while one memory subject is measured, on one thread; the flag keeps every
// other case down to one relaxed load per malloc.
std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gCalls{0};
std::atomic<std::uint64_t> gBytes{0};

inline void count(std::size_t bytes) {
  if (gCounting.load(std::memory_order_relaxed)) {
    gCalls.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(bytes, std::memory_order_relaxed);
  }
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  count(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count_, std::size_t size) {
  count(count_ * size);
  return __libc_calloc(count_, size);
}
void* realloc(void* block, std::size_t size) {
  count(size);
  return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  count(size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  count(size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  count(size);
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
}

namespace quillnote {
namespace bench {

void startCountingMallocs() {
  gCalls = 0;
  gBytes = 0;
  gCounting = true;
}

MallocCounts stopCountingMallocs() {
  gCounting = false;
  return MallocCounts{gCalls.load(), gBytes.load()};
}

}  // namespace bench
}  // namespace quillnote

int main(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::perror("readlink /proc/self/exe");
    return 2;
  }
  std::string path(self, static_cast<std::size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + "quillnote_benchmark_cases.so";
  void* cases = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (cases == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  using Main = int (*)(int, char**);
  const auto run = reinterpret_cast<Main>(dlsym(cases, "quillnote_bench_main"));
  if (run == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  return run(argc, argv);
}
