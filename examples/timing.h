// What the requester and the worker measure of their own round trips, for the split that
// each round_trip.sh prints: wall time in Quillnote's calls, in the example's own checks, and the
// process's CPU time (all its threads, the client library's included).
#ifndef QUILLNOTE_EXAMPLES_TIMING_H
#define QUILLNOTE_EXAMPLES_TIMING_H

#include <sys/resource.h>

#include <chrono>
#include <cstdint>

namespace transport {

inline std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// User and system CPU time of the whole process so far.
inline std::int64_t cpuNs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ns = [](const timeval& t) {
    return std::int64_t{t.tv_sec} * 1000000000 + std::int64_t{t.tv_usec} * 1000;
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// Adds the wall time of one block to a total: `Timed t(total);` at the block's start.
class Timed {
 public:
  explicit Timed(std::int64_t& total) : total_(total), start_(nowNs()) {}
  ~Timed() { total_ += nowNs() - start_; }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  std::int64_t& total_;
  std::int64_t start_;
};

}  // namespace transport

#endif
