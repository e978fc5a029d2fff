// One thread's keystream: ChaCha20 (libsodium's crypto_stream_chacha20_ietf) with fast key
// erasure, in a page of its own. Internal to the identifier library.
//
// Each refill takes the next key from the start of its own output and wipes it there, so the page
// never holds what would let anyone recompute bytes already handed out; each byte handed out is
// wiped too. The page carries a mark, set before a key is drawn and never again until the next
// key: a page the kernel zeroed in a forked child (MADV_WIPEONFORK) has lost its mark, so a
// reader that finds the mark still set after its reads knows every byte it read came from a key
// drawn in this process. Pure apart from libsodium: the key comes from the caller (the kernel in
// production, a fixed key in tests). Threads: a page belongs to one thread. Never fails.
#ifndef QUILLNOTE_IDENTIFIER_KEYSTREAM_H
#define QUILLNOTE_IDENTIFIER_KEYSTREAM_H

#include <sodium.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillnote {
namespace detail {

constexpr std::size_t kKeyBytes = crypto_stream_chacha20_ietf_KEYBYTES;
// Keystream produced per refill: the first kKeyBytes become the next key, the rest is spent on
// identifiers. 4032 bytes keeps the whole page inside 4 KiB. A new key's first refill is
// shorter, so that a thread making one identifier does not pay for some 660.
constexpr std::size_t kStreamBytes = 4032;
constexpr std::size_t kFirstStreamBytes = 512;

struct KeyPage {
  std::uint32_t mark;      // 0 in a page no key was begun in, or one a fork zeroed
  std::uint32_t position;  // next unspent byte of stream
  std::uint32_t limit;     // end of the stream produced by the last refill
  unsigned char key[kKeyBytes];
  unsigned char stream[kStreamBytes];
};

// Sets the mark, lets `fill` write a new key into the page, and produces the first stream.
void rekey(KeyPage& page, void (*fill)(unsigned char* key, std::size_t size));

// Produces `bytes` of stream from the page's key and takes the next key from its start.
void refill(KeyPage& page, std::size_t bytes);

// The next `bytes` (1 to 8) of keystream, as the low bits of the result; refills when needed.
// Inline, as it runs twice an identifier. It reads 8 bytes at once: assembling a value from
// narrower loads stalls on store forwarding, a tenth of an identifier's time. Only `bytes` are
// spent and wiped; the rest stays for the next call.
inline std::uint64_t take(KeyPage& page, std::size_t bytes) {
  if (page.position + sizeof(std::uint64_t) > page.limit) refill(page, kStreamBytes);
  unsigned char* spent = page.stream + page.position;
  std::uint64_t value;
  std::memcpy(&value, spent, sizeof value);
  std::memset(spent, 0, bytes);
  page.position += static_cast<std::uint32_t>(bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return value >> (64 - 8 * bytes);  // the first bytes are the high ones
#else
  return value & (~std::uint64_t{0} >> (64 - 8 * bytes));
#endif
}

// Whether the page still carries the mark of its key: read afresh from memory after everything
// the thread did before (a fork in a signal handler may have zeroed the page at any instruction).
inline bool stillKeyed(const KeyPage& page) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return __atomic_load_n(&page.mark, __ATOMIC_RELAXED) != 0;
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_KEYSTREAM_H
