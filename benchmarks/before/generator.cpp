// 1.1's identifier generator, frozen as it was released (only its namespace and its test seam
// changed), so that the benchmarks pair today's identifier with 1.1's in one process. Not
// maintained: it is the "before" of docs/PERFORMANCE.md and goes when that comparison does.
#include "generator.h"

#include "sequence.h"

#include <pthread.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace quillnote {
namespace before {

namespace {

constexpr std::size_t kKeyBytes = crypto_stream_chacha20_ietf_KEYBYTES;
constexpr std::size_t kFreshBytes = 6;  // the 48 fresh bits at the end of every identifier
constexpr std::size_t kSeedBytes = 4;   // a counter seed (25 bits used), once per millisecond
// Keystream produced per refill: the first kKeyBytes become the next key, the rest is spent on
// identifiers. 4032 bytes keeps the whole state inside one 4 KiB page. A new key's first refill
// is shorter, so that a thread making one identifier does not pay for some 660.
constexpr std::size_t kStreamBytes = 4032;
constexpr std::size_t kFirstStreamBytes = 512;
// Wiped pages of ended threads kept for the next threads' first identifiers: mapping, marking
// and first touching a page, and unmapping it, cost several microseconds each.
constexpr int kSparePages = 16;

// Key material of one thread. It lives in its own page marked MADV_WIPEONFORK: a forked child
// sees it zeroed (keyed == 0) and draws a new key instead of replaying its parent's stream.
struct KeyState {
  std::uint32_t keyed;     // 0 until keyed in this process
  std::uint32_t position;  // next unspent byte of stream
  std::uint32_t limit;     // end of the stream produced by the last refill
  unsigned char key[kKeyBytes];
  unsigned char stream[kStreamBytes];
};

// Per-thread slot: a pointer to the key page and the ordering fields. Constant-initialised and
// trivially destructible, so loading the library runs no initialiser and reaching the slot needs
// no guard. The ordering fields stay outside the wiped page so that a forked child keeps counting
// upwards.
struct ThreadSlot {
  KeyState* state;
  std::size_t mappedBytes;
  Sequence sequence;
  bool kernelOnly;  // no key page: each identifier draws from the kernel (see prepare)
};

// initial-exec: the slot sits at a fixed offset from the thread pointer, so reaching it costs no
// __tls_get_addr call. It takes a few dozen bytes of the static TLS reserve, which glibc keeps for
// libraries like this one even when they are loaded with dlopen.
thread_local ThreadSlot tSlot
    __attribute__((tls_model("initial-exec"))) = {nullptr, 0, {0, 0}, false};

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "quillnote identifier: %s\n", what);
  std::abort();
}

void fillFromKernel(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal("getrandom failed; refusing to generate guessable identifiers");
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::uint64_t kernelBits(std::size_t bytes) {
  std::uint64_t value = 0;
  fillFromKernel(reinterpret_cast<unsigned char*>(&value), bytes);
  return value;
}

// Fast key erasure: the next key is taken from the keystream and the old key is overwritten, so
// the state never holds what would let anyone recompute identifiers already handed out.
void refill(KeyState& state, std::size_t bytes = kStreamBytes) {
  static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] =
      {};  // one use per key
  crypto_stream_chacha20_ietf(state.stream, bytes, kNonce, state.key);
  std::memcpy(state.key, state.stream, kKeyBytes);
  sodium_memzero(state.stream, kKeyBytes);
  state.position = kKeyBytes;
  state.limit = static_cast<std::uint32_t>(bytes);
}

void rekey(KeyState& state) {
  fillFromKernel(state.key, kKeyBytes);
  refill(state, kFirstStreamBytes);
  state.keyed = 1;
}

// The next `bytes` (at most 8) of keystream, as the low bits of the result. It reads 8 bytes
// at once: assembling a value from narrower loads stalls on store forwarding, a tenth of an
// identifier's time. Only `bytes` are spent and wiped; the rest stays for the next call.
std::uint64_t take(KeyState& state, std::size_t bytes) {
  if (state.position + sizeof(std::uint64_t) > state.limit) refill(state);
  unsigned char* spent = state.stream + state.position;
  std::uint64_t value;
  std::memcpy(&value, spent, sizeof value);
  std::memset(spent, 0, bytes);  // spent output is not kept either
  state.position += static_cast<std::uint32_t>(bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return value >> (64 - 8 * bytes);  // the first bytes are the high ones
#else
  return value & (~std::uint64_t{0} >> (64 - 8 * bytes));
#endif
}

// Spare pages, each slot empty or holding one wiped page. Taken and given back by exchange, so
// no lock and no ABA: a page is in at most one slot or one thread at a time.
std::atomic<KeyState*> gSpare[kSparePages] = {};  // "= {}": constant, not dynamic, at -O0 too

// Runs in a key page's thread when the thread ends, after every thread_local destructor and in
// whichever round of pthread_key destructors follows the one that mapped the page. The wiped
// page is kept as a spare if a slot is free, else unmapped.
void releasePage(void* page) {
  ThreadSlot& slot = tSlot;
  auto* state = static_cast<KeyState*>(page);
  sodium_memzero(state, sizeof(KeyState));
  bool kept = false;
  for (int i = 0; i < kSparePages && !kept; ++i) {
    KeyState* empty = nullptr;
    kept = gSpare[i].compare_exchange_strong(empty, state, std::memory_order_release,
                                             std::memory_order_relaxed);
  }
  if (!kept) munmap(page, slot.mappedBytes);
  slot.state = nullptr;
  slot.kernelOnly = true;  // a later destructor must not map a page nobody unmaps
}

pthread_key_t gPageKey;
bool gPageKeyReady = false;
std::size_t gPageBytes = 0;  // the key page's size, a whole number of pages

// Once per process, on its first identifier (the only lock an identifier ever takes is the guard
// of this initialisation): libsodium picks its fastest ChaCha20 code under a mutex of its own,
// and the key whose destructor releases each thread's page is made.
bool initialiseProcess() {
  if (sodium_init() < 0) fatal("libsodium could not be initialised");
  gPageKeyReady = pthread_key_create(&gPageKey, &releasePage) == 0;
  const long page = sysconf(_SC_PAGESIZE);
  gPageBytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  while (gPageBytes < sizeof(KeyState)) gPageBytes *= 2;
  return true;
}

// Where MADV_WIPEONFORK is missing there is no key page: every identifier draws from the kernel,
// so a child has no stream to replay, and this fork handler moves the forking thread's counter
// out of its parent's millisecond. A thread with a key page leaves on its first identifier after
// the fork instead (its page is wiped), so it must not leave twice.
void leaveParentMillisecond() {
  ThreadSlot& slot = tSlot;
  if (slot.state == nullptr) slot.sequence.leaveMillisecond(kernelBits(kSeedBytes));
}

void* mapPages(std::size_t bytes) {
  return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

int wipeOnFork(void* memory, std::size_t bytes) { return madvise(memory, bytes, MADV_WIPEONFORK); }

// The thread's first identifier: maps and keys its page. Returns nullptr when the thread is to
// draw from the kernel instead (no MADV_WIPEONFORK, or no key to release the page with).
// A wiped page an ended thread left, or nullptr.
KeyState* takeSpare() {
  for (std::atomic<KeyState*>& spare : gSpare) {
    if (spare.load(std::memory_order_relaxed) == nullptr) continue;
    if (KeyState* state = spare.exchange(nullptr, std::memory_order_acquire)) return state;
  }
  return nullptr;
}

KeyState* mapState(ThreadSlot& slot) {
  static const bool ready = initialiseProcess();
  (void)ready;
  const std::size_t bytes = gPageBytes;
  if (KeyState* spare = takeSpare()) {  // already marked; wiped (or zeroed by fork)
    if (pthread_setspecific(gPageKey, spare) != 0) {
      munmap(spare, bytes);
      throw std::bad_alloc();
    }
    rekey(*spare);
    slot.state = spare;
    slot.mappedBytes = bytes;
    return spare;
  }
  void* memory = mapPages(bytes);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  if (!gPageKeyReady || wipeOnFork(memory, bytes) != 0) {
    munmap(memory, bytes);
    static const int handlerRegistered = pthread_atfork(nullptr, nullptr, &leaveParentMillisecond);
    (void)handlerRegistered;
    slot.kernelOnly = true;
    return nullptr;
  }
  madvise(memory, bytes, MADV_DONTDUMP);  // keep keys out of core files; best effort
  if (pthread_setspecific(gPageKey, memory) != 0) {
    munmap(memory, bytes);
    throw std::bad_alloc();
  }
  auto* state = static_cast<KeyState*>(memory);  // mmap hands out zeroed pages: keyed == 0
  rekey(*state);
  slot.state = state;
  slot.mappedBytes = bytes;
  return state;
}

// Everything but the common case: the first identifier of a thread, the first in a forked child
// (its page wiped: a new key, and the parent's millisecond left behind), and the threads that
// draw from the kernel. Returns nullptr for the last.
KeyState* prepare(ThreadSlot& slot) {
  if (KeyState* state = slot.state) {
    rekey(*state);
    slot.sequence.leaveMillisecond(static_cast<std::uint32_t>(take(*state, kSeedBytes)));
    return state;
  }
  if (slot.kernelOnly) return nullptr;
  return mapState(slot);
}

std::uint64_t wallClockMillis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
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

// `count` identifiers from one clock reading.
template <int count>
void generate(char* out) {
  ThreadSlot& slot = tSlot;
  KeyState* state = slot.state;
  if (state == nullptr || state->keyed == 0) state = prepare(slot);
  const std::uint64_t now = wallClockMillis();
  for (int i = 0; i < count; ++i) {
    std::uint64_t fresh;
    if (state != nullptr) {
      fresh = take(*state, kFreshBytes);
      slot.sequence.advance(
          now, [state] { return static_cast<std::uint32_t>(take(*state, kSeedBytes)); });
    } else {
      fresh = kernelBits(kFreshBytes);
      slot.sequence.advance(now, [] { return static_cast<std::uint32_t>(kernelBits(kSeedBytes)); });
    }
    writeText(out + i * kIdentifierLength, slot.sequence.lastMillis, slot.sequence.counter, fresh);
  }
}

}  // namespace

void generateIdentifier(char* out) { generate<1>(out); }

void generateIdentifierPair(char* out) { generate<2>(out); }

}  // namespace before
}  // namespace quillnote
