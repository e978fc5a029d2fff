// Identifier generation with its text, ours beside the generators a C++ team
// would otherwise reach for, and the floor: making and freeing a 36-character
// std::string, which every text-holding identifier pays. Each case runs on 1
// and on 8 threads; the figure per thread is the CPU time per identifier, so a
// shared lock or cache line would show as a rise on 8.
#include <quillnote/uuid.h>

#include <algorithm>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using quillnote::bench::allocationsOnThisThread;
using quillnote::bench::reportAllocations;

void BM_IdentifierQuillnote(benchmark::State& state) {
  const auto before = allocationsOnThisThread();
  for (auto _ : state) {
    UUId id;
    benchmark::DoNotOptimize(id.getValue().data());
  }
  reportAllocations(state, before, 1);  // the text, and nothing else
}
QN_BENCHMARK(BM_IdentifierQuillnote, "Identifier", "quillnote")->Threads(1)->Threads(8);

// A record's two identifiers from one clock reading, per pair.
void BM_IdentifierPairQuillnote(benchmark::State& state) {
  const auto before = allocationsOnThisThread();
  for (auto _ : state) {
    quillnote::IdentifierPair pair;
    benchmark::DoNotOptimize(pair.first.getValue().data());
    benchmark::DoNotOptimize(pair.second.getValue().data());
  }
  reportAllocations(state, before, 2);  // the two texts
}
QN_BENCHMARK(BM_IdentifierPairQuillnote, "Identifier pair", "quillnote")->Threads(1)->Threads(8);

// What a thread's first identifier costs (mapping and keying its page, and releasing it when the
// thread ends), which a thread-per-request server pays on every request: start a thread, make
// one identifier, join; beside starting and joining an empty thread. Wall time, since the work
// is done on the other thread.
void BM_IdentifierThreadFirst(benchmark::State& state) {
  for (auto _ : state) {
    std::thread([] {
      UUId id;
      benchmark::DoNotOptimize(id.getValue().data());
    }).join();
  }
}
QN_BENCHMARK(BM_IdentifierThreadFirst, "Thread's first identifier", "quillnote")->UseRealTime();

void BM_IdentifierThreadEmpty(benchmark::State& state) {
  for (auto _ : state) {
    std::thread([] { benchmark::ClobberMemory(); }).join();
  }
}
QN_BENCHMARK(BM_IdentifierThreadEmpty, "Thread's first identifier", "floor: empty thread")
    ->UseRealTime();

// The two above, paired: each iteration starts and joins one empty thread and one that makes an
// identifier, in alternating order, and the counters give the median and the 10th and 90th
// percentile of the difference (ns). Sequential medians of thread start-up drift too much on a
// shared machine to be subtracted.
void BM_IdentifierThreadFirstPaired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> extra;
  auto timed = [](bool generate) {
    const auto start = Clock::now();
    std::thread([generate] {
      if (generate) {
        UUId id;
        benchmark::DoNotOptimize(id.getValue().data());
      }
      benchmark::ClobberMemory();
    }).join();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  };
  bool firstEmpty = true;
  for (auto _ : state) {
    double empty, first;
    if (firstEmpty) {
      empty = timed(false);
      first = timed(true);
    } else {
      first = timed(true);
      empty = timed(false);
    }
    firstEmpty = !firstEmpty;
    extra.push_back(first - empty);
  }
  std::sort(extra.begin(), extra.end());
  auto at = [&extra](double q) { return extra[static_cast<std::size_t>(q * (extra.size() - 1))]; };
  state.counters["extra_ns_p10"] = at(0.1);
  state.counters["extra_ns_median"] = at(0.5);
  state.counters["extra_ns_p90"] = at(0.9);
}
QN_BENCHMARK(BM_IdentifierThreadFirstPaired, "Thread's first identifier", "paired with empty")
    ->UseRealTime();

void BM_IdentifierFloor(benchmark::State& state) {
  const char text[] = "0190f3c2-5a1e-7003-8b2d-4c9e0f6a1b7d";
  const auto before = allocationsOnThisThread();
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    std::string copy(text, sizeof text - 1);
    benchmark::DoNotOptimize(copy.data());
  }
  reportAllocations(state, before, 1);
}
QN_BENCHMARK(BM_IdentifierFloor, "Identifier", "floor: std::string(36)")->Threads(1)->Threads(8);

void BM_IdentifierBoostRandom(benchmark::State& state) {
  boost::uuids::random_generator generate;
  for (auto _ : state) {
    std::string text = boost::uuids::to_string(generate());
    benchmark::DoNotOptimize(text.data());
  }
}
QN_BENCHMARK(BM_IdentifierBoostRandom, "Identifier", "boost random_generator")
    ->Threads(1)
    ->Threads(8);

// Not cryptographic (a Mersenne Twister seeded once): shown as the cheapest
// thing a team might use, not as an equal.
void BM_IdentifierBoostMt19937(benchmark::State& state) {
  boost::uuids::random_generator_mt19937 generate;
  for (auto _ : state) {
    std::string text = boost::uuids::to_string(generate());
    benchmark::DoNotOptimize(text.data());
  }
}
QN_BENCHMARK(BM_IdentifierBoostMt19937, "Identifier", "boost random_generator_mt19937")
    ->Threads(1)
    ->Threads(8);

}  // namespace
