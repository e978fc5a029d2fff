#include "generator/generator.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "sequence/sequence.h"
#include "system/system.h"
#include "text/text.h"
#include "thread_key/thread_key.h"

namespace quillnote {
namespace detail {

namespace {

// initial-exec in the shared library (system.h): the slot sits at a fixed offset from the thread
// pointer, so reaching it costs no __tls_get_addr call. It takes a few dozen bytes of the static
// TLS reserve, which glibc keeps for libraries like this one even when they are loaded with dlopen.
thread_local ThreadSlot tSlot QUILLNOTE_TLS_MODEL = {nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};

// The thread-exit hook (the release key's destructor).
void releasePage(void* page) { releaseKey(tSlot, page); }

std::uint64_t wallClockTicks() {
  timespec now{};
  QUILLNOTE_SYSTEM(clock_gettime)(CLOCK_REALTIME, &now);
  return ticksFromClock(now.tv_sec, now.tv_nsec);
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
    const std::uint64_t now = wallClockTicks();
    for (int i = 0; i < count; ++i) {
      const std::uint64_t fresh = draw(page, kFreshBytes);
      slot.sequence.advance(now,
                            [page] { return static_cast<std::uint32_t>(draw(page, kSeedBytes)); });
      writeIdentifier(out + i * kIdentifierLength, slot.sequence, fresh);
    }
    if (stillOwn(slot, page)) return;
  }
}

}  // namespace

void generateIdentifier(char* out) { generate<1>(out); }

void generateIdentifierPair(char* out) { generate<2>(out); }

}  // namespace detail
}  // namespace quillnote
