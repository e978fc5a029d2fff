#include "generator.h"

#include "sequence.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace quillnote {
namespace detail {
namespace {

constexpr std::size_t kKeyBytes = crypto_stream_chacha20_ietf_KEYBYTES;
constexpr std::size_t kRandomBytesPerIdentifier = 8;  // 62 of these 64 bits are used
// Keystream produced per refill: the first kKeyBytes become the next key, the rest is spent on
// identifiers. 4032 bytes keeps the whole state inside one 4 KiB page.
constexpr std::size_t kStreamBytes = 4032;

// Key material of one thread. It lives in its own page marked MADV_WIPEONFORK: a forked child
// sees it zeroed (keyed == 0) and draws a new key instead of replaying its parent's stream.
struct KeyState {
  std::uint32_t keyed;       // 0 until keyed in this process
  std::uint32_t position;    // next unspent byte of stream
  pid_t owner;               // keying process, checked only where MADV_WIPEONFORK is missing
  std::uint32_t checkOwner;  // 1 when fork safety rests on comparing owner with getpid()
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
  bool retired;  // the thread-exit wipe has run: later identifiers draw from the kernel directly
};

// initial-exec: the slot sits at a fixed offset from the thread pointer, so reaching it costs no
// __tls_get_addr call. It takes a few dozen bytes of the static TLS reserve, which glibc keeps for
// libraries like this one even when they are loaded with dlopen.
thread_local ThreadSlot tSlot
    __attribute__((tls_model("initial-exec"))) = {nullptr, 0, {0, 0}, false};

// Wipes and unmaps the thread's key page when the thread ends. Kept apart from the slot because
// a thread_local with a destructor is reached through a guard and a TLS call on every use; this
// one is touched only when the page is mapped, once per thread.
struct SlotCleanup {
  bool armed = false;
  ~SlotCleanup() {
    ThreadSlot& slot = tSlot;
    if (armed && slot.state != nullptr) {
      sodium_memzero(slot.state, sizeof(KeyState));
      munmap(slot.state, slot.mappedBytes);
      slot.state = nullptr;
      slot.retired = true;  // a later thread_local destructor must not map a page nobody unmaps
    }
  }
};
thread_local SlotCleanup tCleanup;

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

// Fast key erasure: the next key is taken from the keystream and the old key is overwritten, so
// the state never holds what would let anyone recompute identifiers already handed out.
void refill(KeyState& state) {
  static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] =
      {};  // one use per key
  crypto_stream_chacha20_ietf(state.stream, kStreamBytes, kNonce, state.key);
  std::memcpy(state.key, state.stream, kKeyBytes);
  sodium_memzero(state.stream, kKeyBytes);
  state.position = kKeyBytes;
}

void rekey(KeyState& state) {
  fillFromKernel(state.key, kKeyBytes);
  refill(state);
  state.owner = getpid();
  state.keyed = 1;
}

KeyState* mapState(ThreadSlot& slot) {
  if (sodium_init() < 0) fatal("libsodium could not be initialised");
  const long page = sysconf(_SC_PAGESIZE);
  std::size_t bytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  while (bytes < sizeof(KeyState)) bytes *= 2;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  auto* state = static_cast<KeyState*>(memory);  // mmap hands out zeroed pages: keyed == 0
  madvise(memory, bytes, MADV_DONTDUMP);         // keep keys out of core files; best effort
  if (madvise(memory, bytes, MADV_WIPEONFORK) != 0) state->checkOwner = 1;
  slot.state = state;
  slot.mappedBytes = bytes;
  tCleanup.armed = true;  // registers the thread-exit wipe
  return state;
}

std::uint64_t nextRandom(KeyState& state) {
  if (state.keyed == 0 || (state.checkOwner != 0 && state.owner != getpid())) {
    rekey(state);
  } else if (state.position + kRandomBytesPerIdentifier > kStreamBytes) {
    refill(state);
  }
  std::uint64_t value;
  unsigned char* spent = state.stream + state.position;
  std::memcpy(&value, spent, sizeof value);
  std::memset(spent, 0, kRandomBytesPerIdentifier);  // spent output is not kept either
  state.position += kRandomBytesPerIdentifier;
  return value;
}

// The slow path: the thread's first identifier maps and keys its page. After the thread-exit wipe
// (another thread_local's destructor generating an identifier) there is no page to map safely,
// so each identifier costs a getrandom call instead.
std::uint64_t firstOrLateRandom(ThreadSlot& slot) {
  if (slot.retired) {
    std::uint64_t value;
    fillFromKernel(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
  }
  return nextRandom(*mapState(slot));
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

}  // namespace

void generateIdentifier(char* out) {
  ThreadSlot& slot = tSlot;
  const std::uint64_t random =
      slot.state != nullptr ? nextRandom(*slot.state) : firstOrLateRandom(slot);
  slot.sequence.advance(wallClockMillis());
  const std::uint64_t millis = slot.sequence.lastMillis;
  const std::uint32_t counter = slot.sequence.counter;

  unsigned char bytes[16];
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<unsigned char>(millis >> (40 - 8 * i));
  bytes[6] = static_cast<unsigned char>(0x70u | (counter >> 8));
  bytes[7] = static_cast<unsigned char>(counter);
  bytes[8] = static_cast<unsigned char>(0x80u | ((random >> 56) & 0x3fu));
  for (int i = 9; i < 16; ++i) bytes[i] = static_cast<unsigned char>(random >> (8 * (15 - i)));

  char* cursor = out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *cursor++ = '-';
    std::memcpy(cursor, &kHex.digits[2 * std::size_t{bytes[i]}], 2);
    cursor += 2;
  }
}

}  // namespace detail
}  // namespace quillnote
