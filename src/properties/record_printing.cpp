#include "record_printing.h"

#include <quillnote/helpers.h>

namespace quillnote {
namespace detail {

// A text whose escapes might not fit the buffer goes out in pieces: first what is buffered, then
// as many bytes at a time as fit even if every one is escaped.
void LineWriter::quoted(const std::string& text) {
  constexpr std::size_t kPiece = (kCapacity - 2) / 4;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  label("\"");
  for (;;) {
    const std::size_t piece = size < kPiece ? size : kPiece;
    if (4 * piece + 1 > kCapacity - used_) finish();  // room for the piece and the closing quote
    used_ = static_cast<std::size_t>(escapeText(buffer_ + used_, data, piece) - buffer_);
    data += piece;
    size -= piece;
    if (size == 0) break;
  }
  label("\"");
}

// Written out by hand rather than with std::to_chars, whose digit table would otherwise be
// exported from the library as a unique symbol of the standard library's.
void LineWriter::number(long value) {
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

}  // namespace detail
}  // namespace quillnote

// The width is consumed as every standard inserter consumes it, so it cannot pad whatever is
// written next; a line is not padded to it.
std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record) {
  out.width(0);
  quillnote::detail::LineWriter line(out);
  line.label("CommonMessageProperties{");
  quillnote::detail::writeFields(line, record);
  line.label("}");
  line.finish();
  return out;
}
