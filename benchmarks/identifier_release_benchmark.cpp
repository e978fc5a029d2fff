// Today's identifier against 1.1's (its generator frozen in before/, paired in one process), and
// against a floor that does all the work an identifier cannot skip: the clock reading, 8 bytes of
// a ChaCha20 keystream with key erasure and the spent bytes wiped, the layout and its text by the
// fastest formatter this processor runs, and the 36-character string. And the text alone: the
// formatter chosen for this processor against the table every processor runs.
#include <quillnote/uuid.h>

#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "before/generator.h"
#include "support.h"
#include "text.h"

namespace {

using quillnote::bench::allocationsOnThisThread;
using quillnote::bench::reportAllocations;
namespace detail = quillnote::detail;

constexpr const char* kGroup = "Identifier, against 1.1";
constexpr const char* kFloor =
    "floor: clock, 8 keystream bytes wiped, key erased, text formatted, string(36)";

template <class State>
void BM_IdentifierToday(State& state) {
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    UUId id;
    benchmark::DoNotOptimize(id.getValue().data());
  }
  reportAllocations(state, before, 1);
}
QN_CASE(BM_IdentifierToday, kGroup, "quillnote");

// 1.1's UUId() text, from its own shared library (before/).
template <class State>
void BM_Identifier11(State& state) {
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    const std::string id = quillnote::before::generatedText();
    benchmark::DoNotOptimize(id.data());
  }
  reportAllocations(state, before, 1);
}
QN_CASE(BM_Identifier11, kGroup, "1.1's generator (frozen copy)");

// Refills of 4032 bytes as the generator's: each takes its next key from its own output and
// wipes it there; each 8 bytes taken are wiped where they were.
class WipedKeystream {
 public:
  WipedKeystream() {
    if (sodium_init() < 0) {
      std::fprintf(stderr, "libsodium could not be initialised\n");
      std::abort();
    }
    randombytes_buf(key_, sizeof key_);
  }
  std::uint64_t next() {
    if (position_ + sizeof(std::uint64_t) > sizeof stream_) refill();
    std::uint64_t value;
    std::memcpy(&value, stream_ + position_, sizeof value);
    std::memset(stream_ + position_, 0, sizeof value);
    position_ += sizeof value;
    return value;
  }

 private:
  void refill() {
    static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
    crypto_stream_chacha20_ietf(stream_, sizeof stream_, kNonce, key_);
    std::memcpy(key_, stream_, sizeof key_);
    sodium_memzero(stream_, sizeof key_);
    position_ = sizeof key_;
  }
  unsigned char key_[32];
  unsigned char stream_[4032];
  std::size_t position_ = sizeof stream_;
};

template <class State>
void BM_IdentifierFloorFormatted(State& state) {
  WipedKeystream keystream;
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t random = keystream.next();
    char text[detail::kIdentifierLength];
    detail::writeIdentifier(
        text, detail::Sequence{detail::ticksFromClock(now.tv_sec, now.tv_nsec), 0}, random);
    std::string id(text, sizeof text);
    benchmark::DoNotOptimize(id.data());
  }
  reportAllocations(state, before, 1);
}
QN_CASE(BM_IdentifierFloorFormatted, kGroup, kFloor);

// The text of changing bits, 36 characters into a buffer: the chosen formatter, and the table.
template <class State>
void BM_TextChosen(State& state) {
  detail::IdentifierBits bits{0x019b4a5e7c007123ull, 0x84560123456789abull};
  char text[detail::kIdentifierLength];
  for ([[maybe_unused]] auto _ : state) {
    detail::writeIdentifier(text, detail::Sequence{bits.high, 0}, bits.low);
    benchmark::DoNotOptimize(text);
    bits.high += 0x1000;
    bits.low += 0x0101010101;
  }
}
QN_CASE(BM_TextChosen, "Identifier text", "quillnote");

template <class State>
void BM_TextTable(State& state) {
  detail::IdentifierBits bits{0x019b4a5e7c007123ull, 0x84560123456789abull};
  char text[detail::kIdentifierLength];
  for ([[maybe_unused]] auto _ : state) {
    detail::formatWithTable(text, detail::layOut(detail::Sequence{bits.high, 0}, bits.low));
    benchmark::DoNotOptimize(text);
    bits.high += 0x1000;
    bits.low += 0x0101010101;
  }
}
QN_CASE(BM_TextTable, "Identifier text", "table (every processor)");

}  // namespace
