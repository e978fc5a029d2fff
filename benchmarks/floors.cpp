// The keystream the floors draw their random bytes from (support.h).
#include <sodium.h>

#include <cstdio>
#include <cstdlib>

#include "support.h"

namespace quillnote {
namespace bench {

Keystream::Keystream() : key_(), stream_() {
  if (sodium_init() < 0) {
    std::fprintf(stderr, "libsodium could not be initialised\n");
    std::abort();
  }
  randombytes_buf(key_, sizeof key_);
}

void Keystream::refill() {
  static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  crypto_stream_chacha20_ietf(stream_, sizeof stream_, kNonce, key_);
  position_ = 0;
}

}  // namespace bench
}  // namespace quillnote
