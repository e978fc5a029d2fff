// The memory table: many messages of each subject kept alive at once, with the malloc calls,
// the bytes requested, malloc's own bytes in use (headers and rounding included) and the
// resident bytes they add, per message. C libraries call malloc directly, so the counting is
// done at malloc, not at operator new: the program (launcher.cpp) defines malloc, calloc,
// realloc and the aligned forms, forwarding to glibc's own entry points, and counts only while
// a subject is being measured.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "paired.h"
#include "process.h"
#include "support.h"

namespace quillnote {
namespace bench {

namespace {

struct MemorySubject {
  std::string subject;
  std::size_t heldBytes;
  void (*keep)(std::size_t, MemoryProbe&);
};

std::vector<MemorySubject>& memoryRegistry() {
  static std::vector<MemorySubject> subjects;
  return subjects;
}

double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

class Probe : public MemoryProbe {
 public:
  void start() override {
    heap_ = static_cast<double>(mallinfo2().uordblks);
    resident_ = residentBytes();
    startCountingMallocs();
    started_ = true;
  }
  void measure() override {
    const MallocCounts counts = stopCountingMallocs();
    calls = static_cast<double>(counts.calls);
    bytes = static_cast<double>(counts.bytes);
    heap = static_cast<double>(mallinfo2().uordblks) - heap_;
    resident = residentBytes() - resident_;
    measured = started_;
  }

  double calls = 0, bytes = 0, heap = 0, resident = 0;
  bool measured = false;

 private:
  double heap_ = 0, resident_ = 0;
  bool started_ = false;
};

}  // namespace

bool registerMemory(const std::string& subject, std::size_t heldBytes,
                    void (*keep)(std::size_t n, MemoryProbe& probe)) {
  memoryRegistry().push_back(MemorySubject{subject, heldBytes, keep});
  return true;
}

const std::string& memoryText(int which) {
  static const std::string texts[4] = {"target://orders.eu-1", "order.created.eu-w-1",
                                       "event://replies.eu-1", "user-4711-nightshift"};
  return texts[which & 3];
}

std::vector<MemoryResult> runMemory(std::size_t messages) {
  std::vector<MemoryResult> results;
  std::printf(
      "\n### Memory per message\n\n%zu messages of each subject kept alive at once, per message. "
      "Texts of 20 "
      "characters, an 8-byte payload. heap: malloc's bytes in use (its headers and rounding "
      "included); held: what the container holds per message; total = heap + held.\n\n"
      "| subject | mallocs | bytes requested | heap bytes | resident bytes | held bytes | total "
      "bytes |\n|---|---:|---:|---:|---:|---:|---:|\n",
      messages);
  for (const MemorySubject& subject : memoryRegistry()) {
    malloc_trim(0);  // what the subject before freed is handed back, so resident bytes are its own
    Probe probe;
    subject.keep(messages, probe);
    malloc_trim(0);
    if (!probe.measured) {
      std::printf("| %s | not measured | | | | | |\n", subject.subject.c_str());
      continue;
    }
    const double n = static_cast<double>(messages);
    MemoryResult result;
    result.subject = subject.subject;
    result.allocations = probe.calls / n;
    result.requestedBytes = probe.bytes / n;
    result.heapBytes = probe.heap / n;
    result.residentBytes = probe.resident / n;
    result.heldBytes = static_cast<double>(subject.heldBytes);
    std::printf("| %s | %.2f | %.1f | %.1f | %.1f | %.0f | %.1f |\n", result.subject.c_str(),
                result.allocations, result.requestedBytes, result.heapBytes, result.residentBytes,
                result.heldBytes, result.totalBytes());
    std::fflush(stdout);
    results.push_back(result);
  }
  return results;
}

}  // namespace bench
}  // namespace quillnote
