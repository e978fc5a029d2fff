// Shared by the benchmark cases: the message contents every case builds, the
// allocation counter and the names under which cases are registered, so that
// main() can put ours and the peers' figures of one case side by side.
//
// A case body is written once, as a template on its loop, and runs in two ways:
// under Google Benchmark (benchmark::State, the absolute table) and in the paired
// runner (Batch, the ratios the figures are judged by), where ours and the other
// subject of a pair alternate batch by batch in one process:
//
//   template <class State>
//   void BM_BuildQuillnote(State& state) {
//     // set-up here is not timed
//     for (auto _ : state) { ... }
//     qb::reportAllocations(state, before, 6);
//   }
//   QN_CASE(BM_BuildQuillnote, "Build", "quillnote");
//
// Every subject of a group is paired with the group's "quillnote" subject, so a
// peer, a floor or a by-hand version of one of our operations is compared just by
// registering it under the same group.
#ifndef QUILLNOTE_BENCHMARKS_SUPPORT_H
#define QUILLNOTE_BENCHMARKS_SUPPORT_H

#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "texts.h"

class ISerializable;
class Quillnote;

namespace quillnote {
namespace bench {

// Valid topics of 20 and 255 bytes, for the validation cases.
const std::string& topic20();
const std::string& topic255();

// Number of operator new calls made so far on the calling thread (the benchmark
// replaces the global operator new with a counting one). C libraries that call
// malloc are not seen.
std::uint64_t allocationsOnThisThread();

// Whether a text of this length needs a heap block of its own in std::string.
inline bool isHeapText(std::size_t length) { return length > std::string().capacity(); }

// Reports the operator new calls per iteration as counter "allocs" and, when
// expected >= 0, fails the case if they differ from it: the allocation figures
// are checked, not just shown.
void reportAllocations(benchmark::State& state, std::uint64_t before, double expected);

class Batch;
// The same for one batch of the paired runner: a differing count fails the run.
void reportAllocations(Batch& batch, std::uint64_t before, double expected);

// One batch of a paired sample: the loop a case body runs instead of Google
// Benchmark's, with the same members the bodies use. The clock starts when the
// loop starts and stops when it ends, so a body's set-up is not timed.
class Batch {
 public:
  using Clock = std::chrono::steady_clock;

  struct __attribute__((unused)) Value {};
  class Iterator {
   public:
    Iterator(Batch* batch, std::uint64_t left) : batch_(batch), left_(left) {}
    Value operator*() const { return {}; }
    Iterator& operator++() {
      --left_;
      return *this;
    }
    bool operator!=(const Iterator&) {
      if (left_ != 0) return true;
      batch_->stop_ = Clock::now();
      return false;
    }

   private:
    Batch* batch_;
    std::uint64_t left_;
  };

  Batch(std::uint64_t iterations, std::int64_t arg) : iterations_(iterations), arg_(arg) {}

  Iterator begin() {
    start_ = Clock::now();
    return {this, iterations_};
  }
  Iterator end() { return {this, 0}; }

  std::uint64_t iterations() const { return iterations_; }
  std::int64_t range(std::size_t = 0) const { return arg_; }
  void SkipWithError(const char* message) { error_ = message; }

  const std::string& error() const { return error_; }
  double seconds() const { return std::chrono::duration<double>(stop_ - start_).count(); }

 private:
  std::uint64_t iterations_;
  std::int64_t arg_;
  Clock::time_point start_{}, stop_{};
  std::string error_;
};

// A ChaCha20 keystream (libsodium) in refills of 4032 bytes, keyed once from the kernel, with
// the generator's fast key erasure at each refill (the next key taken from the output and wiped
// there) and every spent byte wiped: what the floors spend on random bytes.
class Keystream {
 public:
  Keystream();
  // The next `bytes` (at most 8) as the low bits of the result; those bytes are wiped.
  std::uint64_t take(std::size_t bytes) {
    if (position_ + sizeof(std::uint64_t) > sizeof stream_) refill();
    unsigned char* const spent = stream_ + position_;
    std::uint64_t value;
    std::memcpy(&value, spent, sizeof value);
    std::memset(spent, 0, bytes);
    benchmark::ClobberMemory();  // the wipe is kept, as the generator's is
    position_ += bytes;
    return value & (~std::uint64_t{0} >> (64 - 8 * bytes));
  }

 private:
  void refill();
  unsigned char key_[32];
  unsigned char stream_[4032];
  std::size_t position_ = sizeof stream_;
};

// The floors: the work an operation cannot avoid, written as the plainest fast code, one
// definition each (floors.cpp, compiled apart from the cases so nothing is folded into the
// loop), used by every runner: the Google Benchmark cases, the paired runner and the
// instruction counts. Each makes what the operation makes, with the interface's own types
// (boost::shared_ptr, whose copy and release are locked increments and decrements), and leaves
// uninitialised what the operation leaves uninitialised; the caller frees it, as the
// operation's caller does. Each comment says what the floor holds.
class Floors {
 public:
  using Payload = boost::shared_ptr<ISerializable>;
  using Message = boost::shared_ptr<Quillnote>;

  // The 36-character text of one identifier from one clock reading (in the layout's ticks): the
  // layout's counter advanced (a seed of 2 keystream bytes at a new tick), 6 fresh keystream
  // bytes, the text written by the identifier's own formatter (the fastest this processor runs).
  void identifierText(std::uint64_t ticks, char* out);
  // The clock reading the identifiers take, in ticks.
  static std::uint64_t readTicks();

  // One identifier: one clock reading, identifierText, and its std::string.
  std::string identifier();

  // A record's fields as the in-place build makes them: one clock reading, two identifier
  // texts and their strings, the four texts copied, and the payload (the case's own, made with
  // boost::make_shared, the 64 bytes copied in); no message block (the message is the caller's).
  struct Build {
    std::string messageId, messageType, replyTopic, targetTopic, sessionId, userId;
    Payload payload;
  };
  Build build(const unsigned char* payloadBytes);

  // As build(), and one more block of a message's size with its counts, left uninitialised
  // (boost::make_shared_noinit), as makeMessage's block is before the message is built in it.
  struct SharedBuild {
    Build fields;
    boost::shared_ptr<void> block;
  };
  SharedBuild sharedBuild(const unsigned char* payloadBytes);

  // A clone: one clock reading, one identifier text and its string, the four texts and the
  // session identifier copied, one uninitialised block of a message's size with its counts, and
  // one more reference to the source's payload.
  struct Clone {
    std::string messageId, messageType, replyTopic, targetTopic, sessionId, userId;
    boost::shared_ptr<void> block;
    Payload payload;
  };
  Clone clone(const std::string& sessionId, const Payload& payload);

  // A reply's record: one clock reading, one identifier text and its string, the request's
  // session identifier, reply topic (as the target) and user copied, the type copied, and one
  // more reference to the request.
  struct Reply {
    std::string messageId, messageType, targetTopic, sessionId, userId;
    Message request;
  };
  Reply reply(const std::string& sessionId, const std::string& replyTopic,
              const std::string& userId, const std::string& messageType, const Message& request);

  // A printed line: every piece (labels, texts, identifiers, numbers) copied into one buffer,
  // every text's bytes tested for one that needs escaping (none does here), and one write of
  // the finished line to the stream.
  void print(std::ostream& out, const std::string* const* texts, std::size_t count);

 private:
  Keystream keystream_;
  std::uint64_t lastTick_ = 0;
  std::uint32_t counter_ = 0;
};

// Registers a paired subject; returns true, for a static initialiser.
bool registerPaired(const std::string& group, const std::string& subject,
                    std::function<void(Batch&)> body, std::int64_t arg);

// The release cases (releases/release_cases.cpp): today's driver against every before side's, in
// group "OPERATION, against releases". False, with the reason on stderr, if a driver failed.
constexpr const char* kAgainstReleases = ", against releases";
bool registerReleaseCases();

// The cores this run may use: those of its CPU affinity mask (sched_getaffinity), which taskset
// and a container's cpuset narrow, at most std::thread::hardware_concurrency.
int coresOfRun();
// 1, 2, 4, 8 and coresOfRun(), each once, none above coresOfRun(): a row on more threads than
// the run has cores measures the scheduler, not the code.
std::vector<int> scalingThreads();
// Applies scalingThreads() to a Google Benchmark case.
void applyScalingThreads(benchmark::internal::Benchmark* benchmark);
// 1 and 8 threads, the peers' rows, the 8 only where the run has 8 cores.
void applyPeerThreads(benchmark::internal::Benchmark* benchmark);

// Registers a memory subject: keep(n, probe) makes n messages, each with four 20-character
// texts and an 8-byte payload, keeps them alive and calls probe.measure() while they are, then
// frees them. What the container itself holds per message is reported as `heldBytes`.
class MemoryProbe {
 public:
  virtual ~MemoryProbe() = default;
  // Starts counting: call after the container is reserved, before the first message.
  virtual void start() = 0;
  // Takes the figures: call with all n messages alive.
  virtual void measure() = 0;
};
bool registerMemory(const std::string& subject, std::size_t heldBytes,
                    void (*keep)(std::size_t n, MemoryProbe& probe));

// The four 20-character texts of the memory table.
const std::string& memoryText(int which);

}  // namespace bench
}  // namespace quillnote

// Registers function as case "group/subject"; main() groups the table by case
// and compares every subject with "quillnote" (and with the floor, where a case
// has one).
#define QN_BENCHMARK(function, group, subject) \
  BENCHMARK(function)->Name(std::string(group) + "/" + (subject))

#define QN_CONCAT_INNER(a, b) a##b
#define QN_CONCAT(a, b) QN_CONCAT_INNER(a, b)

// Registers the template body `function` both with Google Benchmark (as
// QN_BENCHMARK does; further options may be chained) and with the paired runner.
#define QN_CASE(function, group, subject)                                                          \
  __attribute__((unused)) static const bool QN_CONCAT(qnPaired, __LINE__) =                        \
      ::quillnote::bench::registerPaired(group, subject, &function<::quillnote::bench::Batch>, 0); \
  QN_BENCHMARK(function<::benchmark::State>, group, subject)

// As QN_CASE, with the argument the body reads as state.range(0).
#define QN_CASE_ARG(function, group, subject, arg)                                             \
  __attribute__((unused)) static const bool QN_CONCAT(qnPaired, __LINE__) =                    \
      ::quillnote::bench::registerPaired(group, subject, &function<::quillnote::bench::Batch>, \
                                         arg);                                                 \
  QN_BENCHMARK(function<::benchmark::State>, group, subject)->Arg(arg)

// As QN_CASE, and under Google Benchmark on 2, 4, 8 threads and every core too (scalingThreads):
// the paired runner runs it on one thread only.
#define QN_CASE_SCALING(function, group, subject)                                                  \
  __attribute__((unused)) static const bool QN_CONCAT(qnPaired, __LINE__) =                        \
      ::quillnote::bench::registerPaired(group, subject, &function<::quillnote::bench::Batch>, 0); \
  QN_BENCHMARK(function<::benchmark::State>, group, subject)                                       \
      ->Apply(::quillnote::bench::applyScalingThreads)

#endif  // QUILLNOTE_BENCHMARKS_SUPPORT_H
