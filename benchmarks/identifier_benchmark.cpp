// Identifier generation with its text, ours beside the generators a C++ team
// would otherwise reach for, and the floor (support.h). Ours and the floor run
// on 1, 2, 4, 8 threads and up to every core, the peers on 1 and 8 (where the run
// has them); the figure per thread is the time per identifier, so a shared lock or
// cache line would show as a rise with the threads. And the text alone: the
// formatter chosen for this processor against the table every processor runs.
#include <quillnote/uuid.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <string>
#include <thread>

#include "support.h"
#include "text/text.h"

namespace {

using quillnote::bench::allocationsOnThisThread;
using quillnote::bench::reportAllocations;

template <class State>
void BM_IdentifierQuillnote(State& state) {
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    UUId id;
    benchmark::DoNotOptimize(id.getValue().data());
  }
  reportAllocations(state, before, 1);  // the text, and nothing else
}
QN_CASE_SCALING(BM_IdentifierQuillnote, "Identifier", "quillnote");

// A record's two identifiers from one clock reading, per pair (what every record constructor
// makes).
template <class State>
void BM_IdentifierPairQuillnote(State& state) {
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    quillnote::IdentifierPair pair;
    benchmark::DoNotOptimize(pair.first.getValue().data());
    benchmark::DoNotOptimize(pair.second.getValue().data());
  }
  reportAllocations(state, before, 2);  // the two texts
}
QN_CASE(BM_IdentifierPairQuillnote, "Identifier pair", "quillnote")
    ->Apply(::quillnote::bench::applyPeerThreads);

// The same two identifiers without the pair: two clock readings and two calls into the library.
template <class State>
void BM_TwoIdentifiers(State& state) {
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    UUId first, second;
    benchmark::DoNotOptimize(first.getValue().data());
    benchmark::DoNotOptimize(second.getValue().data());
  }
  reportAllocations(state, before, 2);
}
QN_CASE(BM_TwoIdentifiers, "Identifier pair", "two UUId()");

// The floor (support.h): one clock reading, 6 keystream bytes taken and wiped, the text
// formatted and its string made and freed.
template <class State>
void BM_IdentifierFloor(State& state) {
  quillnote::bench::Floors floors;
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    std::string text = floors.identifier();
    benchmark::DoNotOptimize(text.data());
  }
  reportAllocations(state, before, 1);
}
QN_CASE_SCALING(BM_IdentifierFloor, "Identifier", "floor: identifier");

template <class State>
void BM_IdentifierBoostRandom(State& state) {
  boost::uuids::random_generator generate;
  for ([[maybe_unused]] auto _ : state) {
    std::string text = boost::uuids::to_string(generate());
    benchmark::DoNotOptimize(text.data());
  }
}
QN_CASE(BM_IdentifierBoostRandom, "Identifier", "boost random_generator")
    ->Apply(::quillnote::bench::applyPeerThreads);

// Not cryptographic (a Mersenne Twister seeded once): shown as the cheapest
// thing a team might use, not as an equal.
template <class State>
void BM_IdentifierBoostMt19937(State& state) {
  boost::uuids::random_generator_mt19937 generate;
  for ([[maybe_unused]] auto _ : state) {
    std::string text = boost::uuids::to_string(generate());
    benchmark::DoNotOptimize(text.data());
  }
}
QN_CASE(BM_IdentifierBoostMt19937, "Identifier", "boost random_generator_mt19937")
    ->Apply(::quillnote::bench::applyPeerThreads);

// A thread's first identifier: start a thread, make one identifier on it, join. Its generator
// page is mapped and keyed on the way in and wiped and unmapped on the way out, which a server
// that starts a thread per request pays every time. Against starting and joining a thread that
// does nothing. Real time, since the work is on the started thread. One operator new on this
// thread in both: std::thread's state.
template <class State>
void BM_ThreadFirstIdentifier(State& state) {
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    std::thread thread([] {
      UUId id;
      benchmark::DoNotOptimize(id.getValue().data());
    });
    thread.join();
  }
  reportAllocations(state, before, 1);
}
QN_CASE(BM_ThreadFirstIdentifier, "Thread's first identifier", "quillnote")->UseRealTime();

template <class State>
void BM_ThreadStartJoin(State& state) {
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    std::thread thread([] { benchmark::ClobberMemory(); });
    thread.join();
  }
  reportAllocations(state, before, 1);
}
QN_CASE(BM_ThreadStartJoin, "Thread's first identifier", "floor: thread start and join")
    ->UseRealTime();

// The text of changing bits, 36 characters into a buffer: the chosen formatter, and the table.
template <class State>
void BM_TextChosen(State& state) {
  quillnote::detail::IdentifierBits bits{0x019b4a5e7c007123ull, 0x84560123456789abull};
  char text[quillnote::detail::kIdentifierLength];
  for ([[maybe_unused]] auto _ : state) {
    quillnote::detail::writeIdentifier(text, quillnote::detail::Sequence{bits.high, 0}, bits.low);
    benchmark::DoNotOptimize(text);
    bits.high += 0x1000;
    bits.low += 0x0101010101;
  }
}
QN_CASE(BM_TextChosen, "Identifier text", "quillnote");

template <class State>
void BM_TextTable(State& state) {
  quillnote::detail::IdentifierBits bits{0x019b4a5e7c007123ull, 0x84560123456789abull};
  char text[quillnote::detail::kIdentifierLength];
  for ([[maybe_unused]] auto _ : state) {
    quillnote::detail::formatWithTable(
        text, quillnote::detail::layOut(quillnote::detail::Sequence{bits.high, 0}, bits.low));
    benchmark::DoNotOptimize(text);
    bits.high += 0x1000;
    bits.low += 0x0101010101;
  }
}
QN_CASE(BM_TextTable, "Identifier text", "table (every processor)");

}  // namespace
