// The message printer as it was in 1.1 (run scan with a byte loop for the tail, each run copied
// into the line), kept for the paired before-and-after figure of printing. Not used by the
// libraries.
#ifndef QUILLNOTE_BENCHMARKS_PREVIOUS_PRINTER_H
#define QUILLNOTE_BENCHMARKS_PREVIOUS_PRINTER_H

#include <quillnote/message.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillnote {
namespace bench {
namespace previous {

// Whether a byte goes out as it is: 0x20..0x7E but the quote and the backslash.
inline bool isPlainByte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7e && byte != '"' && byte != '\\';
}

// The position of the first byte at or after `from` that must be escaped, or `size` if there is
// none. Texts are mostly plain, so sixteen bytes are tested at a time where SSE2 is there: as
// signed bytes, 0x20..0x7E are exactly those above 0x1F and below 0x7F (0x80..0xFF are
// negative). The rest, and texts without SSE2, go byte by byte. Reads only [data, data + size).
inline std::size_t plainRunEnd(const unsigned char* data, std::size_t from, std::size_t size) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x1f);
  const __m128i above = _mm_set1_epi8(0x7f);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i inRange =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, below), _mm_cmplt_epi8(bytes, above));
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    const auto plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, inRange)));
    if (plain != 0xffffu) return i + static_cast<std::size_t>(__builtin_ctz(~plain));
  }
#endif
  while (i < size && isPlainByte(data[i])) ++i;
  return i;
}

// Gathers a line in a buffer on the stack and hands it to the stream in a few large writes:
// each stream operation costs a sentry and a virtual call, and a line has some forty pieces.
// Allocates nothing; whatever is still buffered goes out in finish().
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

  // The bytes between quotes, every byte outside 0x20..0x7E and the quote and backslash
  // themselves escaped.
  void quoted(const std::string& text);

  // A number in decimal, whatever the stream's flags and locale say.
  void number(long value);

  // Writes what is buffered; the writer may go on being used.
  void finish() {
    out_.write(buffer_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  void raw(const char* data, std::size_t size) {
    if (size <= sizeof buffer_ - used_) {  // nearly always: a line is shorter than the buffer
      std::memcpy(buffer_ + used_, data, size);
      used_ += size;
      return;
    }
    while (size > 0) {
      if (used_ == sizeof buffer_) finish();
      const std::size_t room = sizeof buffer_ - used_;
      const std::size_t part = size < room ? size : room;
      std::memcpy(buffer_ + used_, data, part);
      used_ += part;
      data += part;
      size -= part;
    }
  }

  std::ostream& out_;
  std::size_t used_ = 0;
  char buffer_[512];
};

template <class Fields>
void writeFields(LineWriter& line, const Fields& fields) {
  line.label("messageId=");
  line.quoted(fields.getMessageId().getValue());
  line.label(", messageType=");
  line.quoted(fields.getMessageType());
  line.label(", priority=");
  line.number(fields.getPriority());
  line.label(", replyTopic=");
  line.quoted(fields.getReplyTopic());
  line.label(", targetTopic=");
  line.quoted(fields.getTargetTopic());
  line.label(", relatedToMessage=");
  const boost::shared_ptr<Quillnote> related = fields.getRelatedToMessage();
  if (related) {
    line.quoted(related->getMessageId().getValue());
  } else {
    line.label("none");
  }
  line.label(", sessionId=");
  line.quoted(fields.getSessionId().getValue());
  line.label(", userId=");
  line.quoted(fields.getUserId());
  line.label(", deliveryMode=");
  line.number(fields.getDeliveryMode());
}

__attribute__((noinline)) inline void LineWriter::quoted(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  const auto* const data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  label("\"");
  // Runs of plain bytes are copied as they are; each other byte is replaced by its escape.
  std::size_t i = 0;
  for (;;) {
    const std::size_t end = plainRunEnd(data, i, size);
    raw(text.data() + i, end - i);
    if (end == size) break;
    const unsigned char byte = data[end];
    char escape[4] = {'\\', static_cast<char>(byte), 0, 0};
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
        escape[2] = kHex[byte >> 4];
        escape[3] = kHex[byte & 0x0f];
        length = 4;
    }
    raw(escape, length);
    i = end + 1;
  }
  label("\"");
}

// Written out by hand rather than with std::to_chars, whose digit table would otherwise be
// exported from the library as a unique symbol of the standard library's.
__attribute__((noinline)) inline void LineWriter::number(long value) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* begin = end;
  unsigned long magnitude =
      value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--begin = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--begin = '-';
  raw(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace previous

__attribute__((noinline)) inline void previousPrint(std::ostream& out, const Quillnote& message) {
  previous::LineWriter line(out);
  line.label("Quillnote{");
  previous::writeFields(line, message);
  if (message.getPayload()) {
    line.label(", payload=present}");
  } else {
    line.label(", payload=absent}");
  }
  line.finish();
}

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_PREVIOUS_PRINTER_H
