// The candidate byte checks of the validators, side by side on valid texts of 20 and 255 bytes:
// the early-exit loop, a branch-free loop, a 256-entry table, eight-byte words and SSE2 blocks.
// Built once per compiler and optimisation level by scripts/byte-check-benchmark.sh, which
// interleaves the repetitions and reports each candidate against the branch-free loop from
// paired samples.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "byte_check.h"

namespace {

using Check = bool (*)(const unsigned char*, std::size_t);

// Each candidate out of line, as the validator's loop is inside validation.cpp.
__attribute__((noinline)) bool earlyExit(const unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] < 0x21 || data[i] > 0x7f) return false;
  return true;
}

__attribute__((noinline)) bool branchFree(const unsigned char* data, std::size_t size) {
  unsigned bad = 0;
  for (std::size_t i = 0; i < size; ++i) bad |= data[i] < 0x21 || data[i] > 0x7f;
  return bad == 0;
}

// The same loop written as a maximum over unsigned bytes, the reduction vectorisers know best:
// b - 0x21 wraps below 0x5F exactly for 0x21..0x7F.
__attribute__((noinline)) bool maxLoop(const unsigned char* data, std::size_t size) {
  unsigned char worst = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char offset = static_cast<unsigned char>(data[i] - 0x21);
    worst = offset > worst ? offset : worst;
  }
  return worst < 0x5f;
}

struct Table {
  bool allowed[256];
  Table() : allowed() {
    for (int b = 0x21; b <= 0x7f; ++b) allowed[b] = true;
  }
};
const Table kTable;

__attribute__((noinline)) bool table(const unsigned char* data, std::size_t size) {
  bool ok = true;
  for (std::size_t i = 0; i < size; ++i) ok &= kTable.allowed[data[i]];
  return ok;
}

__attribute__((noinline)) bool words(const unsigned char* data, std::size_t size) {
  return quillnote::detail::allBytesAllowedByWords(data, size);
}

__attribute__((noinline)) bool sse2(const unsigned char* data, std::size_t size) {
  return quillnote::detail::allBytesAllowed(data, size);
}

#if defined(__SSE2__)
// The SSE2 path with one accumulator instead of four.
__attribute__((noinline)) bool sse2One(const unsigned char* data, std::size_t size) {
  if (size < 16) return quillnote::detail::allBytesAllowedByWords(data, size);
  const __m128i space = _mm_set1_epi8(0x20);
  auto load = [data](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
  };
  __m128i allowed = _mm_cmpgt_epi8(load(size - 16), space);
  for (std::size_t i = 0; i + 16 <= size; i += 16)
    allowed = _mm_and_si128(allowed, _mm_cmpgt_epi8(load(i), space));
  return _mm_movemask_epi8(allowed) == 0xffff;
}
#endif

void run(benchmark::State& state, Check check) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(data);
    bool ok = check(data, text.size());
    benchmark::DoNotOptimize(ok);
  }
  if (!check(data, text.size())) state.SkipWithError("the text is not valid");
}

}  // namespace

BENCHMARK_CAPTURE(run, early_exit, earlyExit)->Arg(20)->Arg(255);
BENCHMARK_CAPTURE(run, branch_free, branchFree)->Arg(20)->Arg(255);
BENCHMARK_CAPTURE(run, max_loop, maxLoop)->Arg(20)->Arg(255);
BENCHMARK_CAPTURE(run, table, table)->Arg(20)->Arg(255);
BENCHMARK_CAPTURE(run, words, words)->Arg(20)->Arg(255);
BENCHMARK_CAPTURE(run, sse2, sse2)->Arg(20)->Arg(255);
#if defined(__SSE2__)
BENCHMARK_CAPTURE(run, sse2_one_accumulator, sse2One)->Arg(20)->Arg(255);
#endif

BENCHMARK_MAIN();
