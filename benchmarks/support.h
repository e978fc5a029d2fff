// Shared by the benchmark cases: the message contents every case builds, the
// allocation counter and the names under which cases are registered, so that
// main() can put ours and the peers' figures of one case side by side.
#ifndef QUILLNOTE_BENCHMARKS_SUPPORT_H
#define QUILLNOTE_BENCHMARKS_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillnote {
namespace bench {

// The message every build, clone and read case carries. Both topics are longer
// than the small-string buffer, so they are heap strings; the type and the user
// fit in it.
inline const std::string& targetTopic() {
  static const std::string text = "target://orders.created.eu-west";
  return text;
}
inline const std::string& replyTopic() {
  static const std::string text = "event://orders.replies.eu-west";
  return text;
}
inline const std::string& messageType() {
  static const std::string text = "order.created";
  return text;
}
inline const std::string& userId() {
  static const std::string text = "user-4711";
  return text;
}
constexpr int kPriority = 1;
constexpr std::size_t kPayloadBytes = 64;
// 64 bytes of payload, copied into each message that is built.
const unsigned char* payloadBytes();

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

}  // namespace bench
}  // namespace quillnote

// Registers function as case "group/subject"; main() groups the table by case
// and compares every subject with "quillnote" (and with the floor, where a case
// has one).
#define QN_BENCHMARK(function, group, subject) \
  BENCHMARK(function)->Name(std::string(group) + "/" + (subject))

#endif  // QUILLNOTE_BENCHMARKS_SUPPORT_H
