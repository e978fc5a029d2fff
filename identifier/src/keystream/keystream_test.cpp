// The keystream with a fixed key, against a plain reference built from libsodium's ChaCha20
// directly: every byte handed out, the key taken from each refill's own output, and the wiping
// of what was spent.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <vector>

#include "keystream/keystream.h"

namespace {

using quillnote::detail::KeyPage;
using quillnote::detail::kFirstStreamBytes;
using quillnote::detail::kKeyBytes;
using quillnote::detail::kStreamBytes;

void fixedKey(unsigned char* key, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) key[i] = static_cast<unsigned char>(0xa0 + i);
}

// The bytes a page keyed with fixedKey hands out, in order, over `refills` refills after the
// first: each refill's first 32 bytes are the next key and are never handed out.
std::vector<unsigned char> reference(int refills) {
  unsigned char key[kKeyBytes];
  fixedKey(key, sizeof key);
  const unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  std::vector<unsigned char> out;
  for (int r = 0; r <= refills; ++r) {
    std::vector<unsigned char> block(r == 0 ? kFirstStreamBytes : kStreamBytes);
    crypto_stream_chacha20_ietf(block.data(), block.size(), nonce, key);
    std::memcpy(key, block.data(), kKeyBytes);
    out.insert(out.end(), block.begin() + kKeyBytes, block.end());
  }
  return out;
}

struct PageBox {
  KeyPage page{};
};

// Takes of 6 and 4 bytes (an identifier's fresh bits and a seed), and of every width 1 to 8,
// give the reference's bytes in order across refills. A take needs 8 readable bytes, so a
// refill comes when fewer than 8 are left: the bytes skipped then are never handed out.
TEST(IdentifierKeystream, HandsOutTheReferenceStreamAcrossRefills) {
  const std::vector<unsigned char> expected = reference(4);
  for (std::size_t width : {6u, 4u, 1u, 2u, 3u, 5u, 7u, 8u}) {
    SCOPED_TRACE(width);
    PageBox box;
    quillnote::detail::rekey(box.page, &fixedKey);
    std::size_t blockStart = 0;  // the current block in `expected`
    std::size_t blockSize = kFirstStreamBytes - kKeyBytes;
    std::size_t offset = 0;
    for (int i = 0; i < 2000; ++i) {
      if (offset + 8 > blockSize) {
        blockStart += blockSize;
        blockSize = kStreamBytes - kKeyBytes;
        offset = 0;
      }
      ASSERT_LT(blockStart + offset + width, expected.size());
      std::uint64_t want = 0;
      for (std::size_t b = width; b-- > 0;) want = want << 8 | expected[blockStart + offset + b];
      ASSERT_EQ(quillnote::detail::take(box.page, width), want) << "take " << i;
      offset += width;
    }
  }
}

// What was handed out is wiped from the page, and so is each refill's key material: after any
// number of takes the page holds neither the first key nor a byte already handed out.
TEST(IdentifierKeystream, KeepsNothingOfWhatItHandedOut) {
  PageBox box;
  quillnote::detail::rekey(box.page, &fixedKey);
  unsigned char first[kKeyBytes];
  fixedKey(first, sizeof first);
  for (int i = 0; i < 1500; ++i) {
    const std::uint32_t start = box.page.position;
    const bool refill = start + 8 > box.page.limit;
    (void)quillnote::detail::take(box.page, 6);
    if (refill) {
      for (std::size_t b = 0; b < kKeyBytes; ++b) ASSERT_EQ(box.page.stream[b], 0) << b;
    }
    const std::uint32_t from = refill ? kKeyBytes : start;
    for (std::uint32_t b = from; b < from + 6; ++b) ASSERT_EQ(box.page.stream[b], 0) << i;
  }
  EXPECT_NE(std::memcmp(box.page.key, first, kKeyBytes), 0) << "the first key was kept";
}

// The mark: set by a new key, gone when the page is zeroed (as fork zeroes it), set again only
// by the next key.
TEST(IdentifierKeystream, TheMarkTellsAZeroedPage) {
  PageBox box;
  EXPECT_FALSE(quillnote::detail::stillKeyed(box.page));
  quillnote::detail::rekey(box.page, &fixedKey);
  EXPECT_TRUE(quillnote::detail::stillKeyed(box.page));
  for (int i = 0; i < 1000; ++i) (void)quillnote::detail::take(box.page, 6);
  EXPECT_TRUE(quillnote::detail::stillKeyed(box.page)) << "a refill lost the mark";
  std::memset(&box.page, 0, sizeof box.page);
  EXPECT_FALSE(quillnote::detail::stillKeyed(box.page));
  (void)quillnote::detail::take(box.page, 6);
  EXPECT_FALSE(quillnote::detail::stillKeyed(box.page)) << "a take marked a zeroed page";
}

}  // namespace
