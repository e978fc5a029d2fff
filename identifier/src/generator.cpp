#include "generator.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "sequence.h"
#include "system.h"
#include "thread_key.h"

namespace quillnote {
namespace detail {

namespace {

// initial-exec: the slot sits at a fixed offset from the thread pointer, so reaching it costs no
// __tls_get_addr call. It takes a few dozen bytes of the static TLS reserve, which glibc keeps for
// libraries like this one even when they are loaded with dlopen.
thread_local ThreadSlot tSlot
    __attribute__((tls_model("initial-exec"))) = {nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};

// The thread-exit hook (the release key's destructor).
void releasePage(void* page) { releaseKey(tSlot, page); }

std::uint64_t wallClockMillis() {
  timespec now{};
  QUILLNOTE_SYSTEM(clock_gettime)(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

struct HexPairs {
  char digits[512]{};
  constexpr HexPairs() {
    for (std::size_t i = 0; i < 256; ++i) {
      digits[2 * i] = "0123456789abcdef"[i >> 4];
      digits[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
  }
};
constexpr HexPairs kHex{};

// Layout (most significant first): 48 bits time, 4 version, 12 counter (top), 2 variant,
// 14 counter (bottom), 48 fresh.
void writeText(char* out, std::uint64_t millis, std::uint32_t counter, std::uint64_t fresh) {
  unsigned char bytes[16];
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<unsigned char>(millis >> (40 - 8 * i));
  bytes[6] = static_cast<unsigned char>(0x70u | (counter >> 22));
  bytes[7] = static_cast<unsigned char>(counter >> 14);
  bytes[8] = static_cast<unsigned char>(0x80u | ((counter >> 8) & 0x3fu));
  bytes[9] = static_cast<unsigned char>(counter);
  for (int i = 10; i < 16; ++i) bytes[i] = static_cast<unsigned char>(fresh >> (8 * (15 - i)));

  char* cursor = out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *cursor++ = '-';
    std::memcpy(cursor, &kHex.digits[2 * std::size_t{bytes[i]}], 2);
    cursor += 2;
  }
}

// `count` identifiers from one clock reading. The key is checked again after its last use: a
// fork (from a signal handler, at any instruction) that zeroed the page meanwhile makes the
// child start over with a key of its own, so no bit of what it hands out comes from a wiped key
// or its parent's.
template <int count>
void generate(char* out) {
  ThreadSlot& slot = tSlot;
  for (;;) {
    KeyPage* page = slot.page;
    if (page == nullptr || !stillKeyed(*page)) page = readyKey(slot, &releasePage);
    const std::uint64_t now = wallClockMillis();
    for (int i = 0; i < count; ++i) {
      const std::uint64_t fresh = draw(page, kFreshBytes);
      slot.sequence.advance(now,
                            [page] { return static_cast<std::uint32_t>(draw(page, kSeedBytes)); });
      writeText(out + i * kIdentifierLength, slot.sequence.lastMillis, slot.sequence.counter,
                fresh);
    }
    if (stillOwn(slot, page)) return;
  }
}

}  // namespace

void generateIdentifier(char* out) { generate<1>(out); }

void generateIdentifierPair(char* out) { generate<2>(out); }

}  // namespace detail
}  // namespace quillnote
