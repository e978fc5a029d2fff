#include "keystream.h"

#include <cstring>

namespace quillnote {
namespace detail {

namespace {
void refill(KeyPage& page, std::size_t bytes) {
  static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};  // one use a key
  crypto_stream_chacha20_ietf(page.stream, bytes, kNonce, page.key);
  std::memcpy(page.key, page.stream, kKeyBytes);
  sodium_memzero(page.stream, kKeyBytes);
  page.position = kKeyBytes;
  page.limit = static_cast<std::uint32_t>(bytes);
}
}  // namespace

void rekey(KeyPage& page, void (*fill)(unsigned char* key, std::size_t size)) {
  // The mark first: a fork at any later instruction zeroes it in the child with the rest.
  __atomic_store_n(&page.mark, 1u, __ATOMIC_RELAXED);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fill(page.key, kKeyBytes);
  refill(page, kFirstStreamBytes);
}

// Reads 8 bytes at once: assembling a value from narrower loads stalls on store forwarding, a
// tenth of an identifier's time. Only `bytes` are spent and wiped; the rest stays for the next.
std::uint64_t take(KeyPage& page, std::size_t bytes) {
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

}  // namespace detail
}  // namespace quillnote
