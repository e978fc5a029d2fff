#include "record_printing.h"

#include <quillnote/helpers.h>

namespace quillnote {
namespace detail {

void LineWriter::quoted(const std::string& text) {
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
