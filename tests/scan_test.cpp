// The scanner's paths against its byte-by-byte reference, for each class its callers use: every
// length that reaches the word loop, the four-block loop and the overlapping last block, every
// position, every byte value.
#include "internal/scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

namespace scan = quillnote::detail::scan;

// The classes of the callers: the validators, the header-safe codec's plain and transport
// bytes, the printer's plain bytes.
using Allowed = scan::ByteClass<0x21, 0x7f>;
using PlainHeader = scan::ByteClass<0x21, 0x7e, '"', '%'>;
using Header = scan::ByteClass<0x21, 0x7e>;
using PlainPrint = scan::ByteClass<0x20, 0x7e, '"', '\\'>;

// Written out apart from ByteClass::holds, so that a fault there is not shared by the reference.
template <class Class>
bool inClass(unsigned char byte) {
  return byte >= Class::low && byte <= Class::high && byte != Class::out1 && byte != Class::out2;
}

template <class Class>
std::size_t reference(const unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (!inClass<Class>(data[i])) return i;
  return size;
}

template <class Class>
void expectAgrees(const unsigned char* data, std::size_t size) {
  const std::size_t first = reference<Class>(data, size);
  ASSERT_EQ(scan::firstOutsideByBytes<Class>(data, size), first);
  ASSERT_EQ(scan::firstOutsideByWords<Class>(data, size), first);
  ASSERT_EQ(scan::allInByWords<Class>(data, size), first == size);
#if defined(QUILLNOTE_SCAN_SSE2)
  ASSERT_EQ(scan::firstOutsideBySse2<Class>(data, size), first);
  ASSERT_EQ(scan::allInBySse2<Class>(data, size), first == size);
#endif
  ASSERT_EQ(scan::firstOutside<Class>(data, size), first);
  ASSERT_EQ(scan::allIn<Class>(data, size), first == size);
}

// A text of the class's bytes, cycling through all of them, between guards outside the class
// (so that a path reading a byte before or after the text fails), at two alignments.
template <class Class>
class Text {
 public:
  Text(std::size_t length, std::size_t offset) : buffer_(64 + offset + length + 64, 0) {
    start_ = buffer_.data() + 64 + offset;
    std::vector<unsigned char> inside;
    for (int byte = 0; byte < 256; ++byte)
      if (inClass<Class>(static_cast<unsigned char>(byte)))
        inside.push_back(static_cast<unsigned char>(byte));
    for (std::size_t i = 0; i < length; ++i) start_[i] = inside[(i * 7) % inside.size()];
  }
  unsigned char* data() { return start_; }

 private:
  std::vector<unsigned char> buffer_;
  unsigned char* start_;
};

template <class Class>
void everyLengthPositionAndByte() {
  for (std::size_t length = 0; length <= 100; ++length) {
    for (std::size_t offset : {0, 3}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", offset " + std::to_string(offset));
      Text<Class> text(length, offset);
      unsigned char* data = text.data();
      ASSERT_NO_FATAL_FAILURE(expectAgrees<Class>(data, length));
      for (std::size_t position = 0; position < length; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        const unsigned char kept = data[position];
        for (int byte = 0; byte < 256; ++byte) {
          SCOPED_TRACE("byte " + std::to_string(byte));
          data[position] = static_cast<unsigned char>(byte);
          ASSERT_NO_FATAL_FAILURE(expectAgrees<Class>(data, length));
        }
        // A second byte outside after the first: the first is the one found.
        data[position] = 0;
        if (position + 1 < length) {
          const unsigned char next = data[length - 1];
          data[length - 1] = 0xff;
          ASSERT_NO_FATAL_FAILURE(expectAgrees<Class>(data, length));
          data[length - 1] = next;
        }
        data[position] = kept;
      }
    }
  }
}

TEST(Scanner, ValidatorBytesAgreeWithTheReference) { everyLengthPositionAndByte<Allowed>(); }
TEST(Scanner, PlainHeaderBytesAgreeWithTheReference) { everyLengthPositionAndByte<PlainHeader>(); }
TEST(Scanner, HeaderBytesAgreeWithTheReference) { everyLengthPositionAndByte<Header>(); }
TEST(Scanner, PlainPrintedBytesAgreeWithTheReference) { everyLengthPositionAndByte<PlainPrint>(); }

#if defined(QUILLNOTE_SCAN_SSE2)
// The lane mask the printer's escaper reads directly: each byte value in each lane.
TEST(Scanner, EveryLaneOfABlockIsJudgedAlone) {
  for (int lane = 0; lane < 16; ++lane) {
    for (int byte = 0; byte < 256; ++byte) {
      unsigned char block[16];
      for (unsigned char& b : block) b = 'a';
      block[lane] = static_cast<unsigned char>(byte);
      const unsigned expected = inClass<PlainPrint>(block[lane]) ? 0u : 1u << lane;
      ASSERT_EQ(scan::outsideLanes<PlainPrint>(scan::loadBlock(block)), expected)
          << "lane " << lane << ", byte " << byte;
    }
  }
}
#endif

}  // namespace
