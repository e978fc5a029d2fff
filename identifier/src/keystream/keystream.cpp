#include "keystream/keystream.h"

#include <cstring>

namespace quillnote {
namespace detail {

void refill(KeyPage& page, std::size_t bytes) {
  static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};  // one use a key
  crypto_stream_chacha20_ietf(page.stream, bytes, kNonce, page.key);
  std::memcpy(page.key, page.stream, kKeyBytes);
  sodium_memzero(page.stream, kKeyBytes);
  page.position = kKeyBytes;
  page.limit = static_cast<std::uint32_t>(bytes);
}

void rekey(KeyPage& page, void (*fill)(unsigned char* key, std::size_t size)) {
  // The mark first: a fork at any later instruction zeroes it in the child with the rest.
  __atomic_store_n(&page.mark, 1u, __ATOMIC_RELAXED);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fill(page.key, kKeyBytes);
  refill(page, kFirstStreamBytes);
}

}  // namespace detail
}  // namespace quillnote
