// The one-line form shared by the printers of records and of messages: the escaper, the line
// buffer, and the fields of a record in the printers' order, so the two lines cannot drift
// apart. Internal to the printing unit.
#ifndef QUILLNOTE_PRINTING_LINE_WRITER_H
#define QUILLNOTE_PRINTING_LINE_WRITER_H

#include <quillnote/message.h>
#include <quillnote/properties.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal/scan.h"
#include "internal/utf8.h"
#include "printing/shown_characters.h"

namespace quillnote {
namespace detail {

// The two forms of a text: every byte outside 0x20..0x7E escaped (the default), or readable,
// where well-formed UTF-8 goes out as it is but for the characters below.
enum class TextForm { Escaped, Readable };

// For the readable form, at a byte 0x80 or above: the length of the character there when it is
// shown as it is, else 0 (the byte is escaped, and so, one by one, are the bytes after it that
// cannot start a character). Reads only [data, data + size).
inline std::size_t shownSequence(const unsigned char* data, std::size_t size) {
  std::uint32_t codePoint;
  const std::size_t length = decodeUtf8(data, size, codePoint);
  return length > 1 && isShownCharacter(codePoint) ? length : 0;
}

// Whether a byte goes out as it is: 0x20..0x7E but the quote and the backslash.
inline bool isPlainByte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7e && byte != '"' && byte != '\\';
}

// The escape of a byte that is not plain, written as four bytes of which the first `length`
// count: `\n`, `\r`, `\t`, `\"` and `\\` take two, every other byte `\xhh` in lowercase hex.
inline std::size_t writeEscape(char* out, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  char escape[4] = {'\\', static_cast<char>(byte), kHex[byte >> 4], kHex[byte & 0x0f]};
  std::size_t length = 2;
  switch (byte) {
    case '\n':
      escape[1] = 'n';
      break;
    case '\r':
      escape[1] = 'r';
      break;
    case '\t':
      escape[1] = 't';
      break;
    case '"':
    case '\\':
      break;
    default:
      escape[1] = 'x';
      length = 4;
  }
  std::memcpy(out, escape, sizeof escape);
  return length;
}

// Room escapeText needs for a text of `size` bytes: four per byte at most, and the sixteen bytes
// a block store may write beyond the end of what it counts.
constexpr std::size_t escapeRoom(std::size_t size) { return 4 * size + 16; }

#if defined(__SSE2__)
// The lanes of a block that go out as they are: 0x20..0x7E but the quote and the backslash.
inline unsigned plainLanes(__m128i bytes) {
  return scan::outsideLanes<scan::ByteClass<0x20, 0x7e, '"', '\\'>>(bytes) ^ 0xffffu;
}

// escapeText for size >= 16, in either form. Each step loads the sixteen bytes from the current
// position, or, for the last partial block, the sixteen that end at the text's last byte (the byte
// check's overlapping block: nothing outside the text is read), stores them whole and counts the
// plain ones. The lanes of an overlapping block that were written already hold the same bytes when
// none of them was escaped, so the store rewrites them as they are; only after an escape among
// them (rare) are they blended back from the output, which a load right after the stores would
// otherwise stall on. In the readable form a byte 0x80 or above stops the block as any escape
// does, and a character that is shown is copied as it is: the output then still holds the
// input's bytes, so the overlap stays as cheap as after plain bytes.
template <TextForm kForm>
inline char* escapeBlocks(char* out, const unsigned char* data, std::size_t size) {
  alignas(16) static const unsigned char kKeep[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                      0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                      0xff, 0xff, 0xff, 0xff};
  std::size_t i = 0;
  std::size_t verbatimFrom = 0;  // no byte from here to i was escaped
  while (i < size) {
    const std::size_t at = i + 16 <= size ? i : size - 16;
    const std::size_t done = i - at;  // lanes of this block already written
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    char* const to = out - done;
    if (at < verbatimFrom) {
      const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - done));
      const __m128i written = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
      bytes = _mm_or_si128(_mm_and_si128(keep, written), _mm_andnot_si128(keep, bytes));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    const unsigned plain = plainLanes(bytes) | ((1u << done) - 1);
    if (plain == 0xffffu) {
      out += 16 - done;
      i += 16 - done;
      continue;
    }
    const std::size_t run = static_cast<std::size_t>(__builtin_ctz(~plain)) - done;
    out += run;
    i += run;
    if (kForm == TextForm::Readable && data[i] >= 0x80) {
      std::size_t shown = shownSequence(data + i, size - i);
      if (shown != 0) {
        // Shown characters in a row (most of a CJK text) go out one after another without a
        // return to the block scan, each copied as four bytes where the text has them (the
        // output has the room: at most four bytes a byte).
        do {
          if (size - i >= 4) {
            std::memcpy(out, data + i, 4);
          } else {
            std::memcpy(out, data + i, shown);
          }
          out += shown;
          i += shown;
        } while (i < size && data[i] >= 0x80 && (shown = shownSequence(data + i, size - i)) != 0);
        continue;
      }
    }
    out += writeEscape(out, data[i]);
    verbatimFrom = ++i;
  }
  return out;
}
#endif

// The length of the run of plain bytes (isPlainByte) that `data` starts with: with SSE2 a block
// at a time, the bytes after the last whole block one by one. Reads only [data, data + size).
inline std::size_t plainRun(const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const unsigned stops =
        ~plainLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))) & 0xffffu;
    if (stops != 0) return i + static_cast<std::size_t>(__builtin_ctz(stops));
  }
#endif
  while (i < size && isPlainByte(data[i])) ++i;
  return i;
}

// Writes the bytes of [data, data + size) to `out`, each byte outside 0x20..0x7E and the quote
// and backslash as its escape, and returns the end of what it wrote. In the readable form the
// bytes of a well-formed UTF-8 character that isShownCharacter go out as they are; every other
// byte 0x80 or above (those of a control, a separator or an invisible character, and every byte of
// a sequence that is not well-formed) is escaped. `out` must have escapeRoom(size) bytes; the bytes
// before `out` are left as they are. Reads only [data, data + size).
//
// Texts are mostly plain and short (types, users, identifiers, topics). With SSE2 they go in
// whole 16-byte blocks (escapeBlocks); a text shorter than one block is checked in one register
// built from two overlapping loads and, when plain, written with two overlapping stores of fixed
// size. One that needs escaping is padded to a block with plain bytes that are then dropped
// (ASCII, so they never complete a character the text cuts short). Without SSE2, byte by byte.
template <TextForm kForm = TextForm::Escaped>
inline char* escapeText(char* out, const unsigned char* data, std::size_t size) {
#if defined(__SSE2__)
  if (size >= 16) return escapeBlocks<kForm>(out, data, size);
  if (size == 0) return out;
  const int kPlain = 0x61616161;  // "aaaa"
  __m128i bytes;
  if (size >= 8) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
    const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size - 8));
    bytes = _mm_unpacklo_epi64(low, high);
    if (plainLanes(bytes) == 0xffffu) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size - 8), high);
      return out + size;
    }
  } else if (size >= 4) {
    std::int32_t low, high;
    std::memcpy(&low, data, 4);
    std::memcpy(&high, data + size - 4, 4);
    bytes = _mm_set_epi32(kPlain, kPlain, high, low);
    if (plainLanes(bytes) == 0xffffu) {
      std::memcpy(out, &low, 4);
      std::memcpy(out + size - 4, &high, 4);
      return out + size;
    }
  } else {
    const unsigned char first = data[0], middle = data[size / 2], last = data[size - 1];
    bytes = _mm_set_epi32(
        kPlain, kPlain, kPlain,
        static_cast<int>(0x61000000u | unsigned{last} << 16 | unsigned{middle} << 8 | first));
    if (plainLanes(bytes) == 0xffffu) {
      out[0] = static_cast<char>(first);
      out[size / 2] = static_cast<char>(middle);
      out[size - 1] = static_cast<char>(last);
      return out + size;
    }
  }
  unsigned char block[16];
  std::memset(block, 'a', sizeof block);
  std::memcpy(block, data, size);
  return escapeBlocks<kForm>(out, block, sizeof block) - (sizeof block - size);
#else
  for (std::size_t i = 0; i < size; ++i) {
    if (isPlainByte(data[i])) {
      *out++ = static_cast<char>(data[i]);
      continue;
    }
    if (kForm == TextForm::Readable && data[i] >= 0x80) {
      const std::size_t shown = shownSequence(data + i, size - i);
      if (shown != 0) {
        std::memcpy(out, data + i, shown);
        out += shown;
        i += shown - 1;
        continue;
      }
    }
    out += writeEscape(out, data[i]);
  }
  return out;
#endif
}

// Where a readable piece of a long text may end: at most kPiece bytes on, and never inside a
// well-formed character. Only the last byte before the end that is not a continuation byte can
// start a character running past it (no character has more than three continuation bytes); a
// stray continuation byte at the end belongs to no character, so the piece may end before it.
inline std::size_t readablePiece(const unsigned char* data, std::size_t size, std::size_t piece) {
  if (piece == size) return piece;
  for (std::size_t back = 1; back <= 3; ++back) {
    if ((data[piece - back] & 0xc0) == 0x80) continue;
    std::uint32_t codePoint;
    if (decodeUtf8(data + piece - back, size - (piece - back), codePoint) > back) piece -= back;
    break;
  }
  return piece;
}

// Gathers a line in a buffer on the stack and hands it to the stream in a few large writes:
// each stream operation costs a sentry and a virtual call, and a line has some forty pieces.
// Texts are escaped straight into the buffer. Allocates nothing; whatever is still buffered goes
// out in finish().
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Bytes as they are; for the writer's own labels, never for a field's text.
  template <std::size_t N>
  void label(const char (&text)[N]) {
    raw(text, N - 1);
  }
  void label(const char* text, std::size_t size) { raw(text, size); }

  // The text's bytes as escapeText writes them in form kForm; the quotes around it are the
  // labels' (one copy for the closing quote and the next label).
  template <TextForm kForm>
  void text(const std::string& text);

  // A number in decimal, whatever the stream's flags and locale say. A single digit, what
  // priorities and delivery modes nearly always are, is one store.
  void number(std::int64_t value) {
    if (value >= 0 && value <= 9 && used_ < kCapacity) {
      buffer_[used_++] = static_cast<char>('0' + value);
      return;
    }
    longNumber(value);
  }

  // How many bytes wait in the buffer: never more than kCapacity between calls.
  std::size_t buffered() const { return used_; }

  // Writes what is buffered; the writer may go on being used.
  void finish() {
    out_.write(buffer_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }

  static constexpr std::size_t kCapacity = 512;

 private:
  void longNumber(std::int64_t value);

  void raw(const char* data, std::size_t size) {
    if (size <= kCapacity - used_) {  // nearly always: a line is shorter than the buffer
      std::memcpy(buffer_ + used_, data, size);
      used_ += size;
      return;
    }
    while (size > 0) {
      if (used_ == kCapacity) finish();
      const std::size_t room = kCapacity - used_;
      const std::size_t part = size < room ? size : room;
      std::memcpy(buffer_ + used_, data, part);
      used_ += part;
      data += part;
      size -= part;
    }
  }

  std::ostream& out_;
  std::size_t used_ = 0;
  // Written up to kCapacity; the rest is room for the last block store of an escaped text.
  char buffer_[kCapacity + 16];
};

// A text whose escapes might not fit the buffer: each run of plain bytes goes out as it is,
// straight from the text when it does not fit in what is left of the buffer (a long user or
// payload-free line is then a few large writes), and the bytes from the first one that is not
// plain go out in pieces as many as fit even if every one is escaped.
template <TextForm kForm>
inline void LineWriter::text(const std::string& text) {
  constexpr std::size_t kPiece = kCapacity / 4;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  if (size <= kPiece && 4 * size <= kCapacity - used_) {  // nearly always
    used_ = static_cast<std::size_t>(escapeText<kForm>(buffer_ + used_, data, size) - buffer_);
    return;
  }
  for (;;) {
    const std::size_t run = plainRun(data, size);
    if (run >= kPiece) {  // a shorter run goes with the piece after it
      if (run > kCapacity - used_) {
        finish();
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(run));
      } else {
        std::memcpy(buffer_ + used_, data, run);
        used_ += run;
      }
      data += run;
      size -= run;
      if (size == 0) break;
    }
    std::size_t piece = size < kPiece ? size : kPiece;
    if (kForm == TextForm::Readable) piece = readablePiece(data, size, piece);
    if (4 * piece > kCapacity - used_) finish();
    used_ = static_cast<std::size_t>(escapeText<kForm>(buffer_ + used_, data, piece) - buffer_);
    data += piece;
    size -= piece;
    if (size == 0) break;
  }
}

// The index `slot` holds, taken from `allocate` (std::ios_base::xalloc) on the first call: -1
// until then. When two first uses race, the index stored first is the one every thread uses, the
// other is wasted: a thread that lost the race must set the word the winner's index names, or its
// stream would be set in a word no printer reads.
template <class Allocate>
int sharedIndex(std::atomic<int>& slot, Allocate allocate) {
  int index = slot.load(std::memory_order_acquire);
  if (index >= 0) return index;
  const int fresh = allocate();
  return slot.compare_exchange_strong(index, fresh, std::memory_order_acq_rel) ? fresh : index;
}

// The record's fields, from "messageId=" to the delivery mode, read in place, texts in the
// given form.
void writeFields(LineWriter& line, const CommonMessageProperties& record, TextForm form);

// The form the stream was set to (quillnote::readable, quillnote::escaped); Escaped for a
// stream never set, and in a process that never used readable, without touching the stream.
TextForm textForm(std::ostream& out);

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_PRINTING_LINE_WRITER_H
