// The identifier's bits and their text: each formatter against a plain reference for every byte
// value at every position, and the fields where the layout puts them.
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "identifier_test_support.h"

namespace {

namespace detail = quillnote::detail;
using detail::IdentifierBits;
using detail::Sequence;

// Byte by byte with snprintf: the text a formatter must write.
std::string referenceText(const unsigned char (&bytes)[16]) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

IdentifierBits bitsOf(const unsigned char (&bytes)[16]) {
  IdentifierBits bits{0, 0};
  for (int i = 0; i < 8; ++i) bits.high = bits.high << 8 | bytes[i];
  for (int i = 8; i < 16; ++i) bits.low = bits.low << 8 | bytes[i];
  return bits;
}

struct NamedFormatter {
  const char* name;
  void (*format)(char*, IdentifierBits);
};

std::vector<NamedFormatter> formattersOfThisProcessor() {
  std::vector<NamedFormatter> formatters{{"table", &detail::formatWithTable}};
#if defined(QUILLNOTE_IDENTIFIER_X86)
  if (detail::processorHasSsse3()) formatters.push_back({"ssse3", &detail::formatWithSsse3});
#endif
  return formatters;
}

// Writes into the middle of a larger buffer: exactly 36 bytes change, none around them.
std::string formatGuarded(const NamedFormatter& formatter, IdentifierBits bits) {
  char buffer[64 + 36 + 64];
  std::memset(buffer, 0x5a, sizeof buffer);
  formatter.format(buffer + 64, bits);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(buffer[i], 0x5a) << formatter.name << " wrote before its output at " << i - 64;
    EXPECT_EQ(buffer[64 + 36 + i], 0x5a) << formatter.name << " wrote past its output at " << i;
  }
  return std::string(buffer + 64, 36);
}

// Every value in every one of the 16 positions, on two backgrounds (every other byte counting
// up, and the complement), so that a digit taken from the wrong byte or nibble shows.
TEST(IdentifierFormatter, EveryByteValueAtEveryPositionMatchesTheReference) {
  const std::vector<NamedFormatter> formatters = formattersOfThisProcessor();
#if defined(QUILLNOTE_IDENTIFIER_X86)
  if (formatters.size() < 2) std::printf("this processor has no SSSE3: only the table is run\n");
#endif
  for (const NamedFormatter& formatter : formatters) {
    SCOPED_TRACE(formatter.name);
    for (int background = 0; background < 2; ++background) {
      for (int position = 0; position < 16; ++position) {
        for (int value = 0; value < 256; ++value) {
          unsigned char bytes[16];
          for (int i = 0; i < 16; ++i)
            bytes[i] = static_cast<unsigned char>((0x13 * i + 0x21) ^ (background ? 0xff : 0));
          bytes[position] = static_cast<unsigned char>(value);
          const std::string expected = referenceText(bytes);
          const std::string got = formatGuarded(formatter, bitsOf(bytes));
          if (got != expected) {
            FAIL() << "byte " << position << " = " << value << ": " << got << ", the reference "
                   << expected;
          }
        }
      }
    }
  }
}

// The fields land where uuid.h's table puts them, whatever the values around them hold, and
// bits beyond a field's width are dropped rather than spilled into a neighbour.
TEST(IdentifierLayout, EachFieldInItsPlace) {
  const struct {
    std::uint64_t tick;
    std::uint32_t counter;
    std::uint64_t fresh;
    const char* text;
  } cases[] = {
      {0, 0, 0, "00000000-0000-7000-8000-000000000000"},
      {detail::kLastTick, Sequence::kMaxCounter, 0xffffffffffffu,
       "ffffffff-ffff-7fff-bfff-ffffffffffff"},
      {0x019b4a5e7c00ull << 12 | 0xabc, 0x1234, 0x0123456789ab,
       "019b4a5e-7c00-7abc-9234-0123456789ab"},
      {1, 1, 1, "00000000-0000-7001-8001-000000000001"},
      {4096, 0x2000, 0x800000000000, "00000000-0001-7000-a000-800000000000"},
      // Beyond each field: a 61st tick bit, a 15th counter bit, fresh bits above 48.
      {std::uint64_t{1} << 60 | 5, 0x4000 | 6, 0xffff000000000007,
       "00000000-0000-7005-8006-000000000007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Sequence sequence{c.tick, c.counter};
    char out[36];
    detail::writeIdentifier(out, sequence, c.fresh);
    const std::string text(out, sizeof out);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(isCanonicalV7(text));
    EXPECT_EQ(tickOf(text), c.tick & detail::kLastTick);
    EXPECT_EQ(counterOf(text), c.counter & Sequence::kMaxCounter);
    EXPECT_EQ(freshOf(text), c.fresh & 0xffffffffffffu);
  }
}

// Text order is the order of (tick, counter, fresh): what makes identifiers sort by time.
TEST(IdentifierLayout, TextOrderIsTheOrderOfTickCounterAndFreshBits) {
  const struct {
    std::uint64_t tick;
    std::uint32_t counter;
    std::uint64_t fresh;
  } ascending[] = {
      {0, 0, 0},
      {0, 0, 0xffffffffffffu},
      {0, 1, 0},
      {0, Sequence::kMaxCounter, 0xffffffffffffu},
      {1, 0, 0},
      {4095, Sequence::kMaxCounter, 0},
      {4096, 0, 0},
      {0x019b4a5e7c00ull << 12, 0, 0},
      {0x019b4a5e7c01ull << 12, 0, 0},
      {detail::kLastTick, 0, 0},
  };
  std::string previous;
  for (const auto& fields : ascending) {
    char out[36];
    detail::writeIdentifier(out, Sequence{fields.tick, fields.counter}, fields.fresh);
    const std::string text(out, sizeof out);
    EXPECT_LT(previous, text);
    previous = text;
  }
}

TEST(IdentifierFormatter, TheFastestThisProcessorRunsIsChosenOnce) {
#if defined(QUILLNOTE_IDENTIFIER_X86)
  const detail::Formatter expected =
      detail::processorHasSsse3() ? detail::Formatter::ssse3 : detail::Formatter::table;
#else
  const detail::Formatter expected = detail::Formatter::table;
#endif
  EXPECT_EQ(detail::chosenFormatter(), expected);
  EXPECT_EQ(detail::chosenFormatter(), expected);
#if defined(QUILLNOTE_IDENTIFIER_X86)
  EXPECT_EQ(detail::processorHasSsse3(), __builtin_cpu_supports("ssse3") != 0);
#endif
#if defined(QUILLNOTE_IDENTIFIER_X86) && !defined(__SSSE3__)
  EXPECT_EQ(detail::gFormatter.load(), static_cast<int>(expected)) << "chosen, but not kept";
#endif
}

}  // namespace
