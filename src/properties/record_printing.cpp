#include "record_printing.h"

#include <quillnote/helpers.h>

#include <charconv>

namespace quillnote {
namespace detail {

void writeQuoted(std::ostream& out, const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  const char* const data = text.data();
  out.put('"');
  // Runs of plain bytes go out in one write; each other byte is replaced by its escape.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(data[i]);
    if (byte >= 0x20 && byte <= 0x7e && byte != '"' && byte != '\\') continue;
    out.write(data + runStart, static_cast<std::streamsize>(i - runStart));
    char escape[4] = {'\\', static_cast<char>(byte), 0, 0};
    std::streamsize length = 2;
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
    out.write(escape, length);
    runStart = i + 1;
  }
  out.write(data + runStart, static_cast<std::streamsize>(text.size() - runStart));
  out.put('"');
}

void writeNumber(std::ostream& out, long value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.write(digits, end.ptr - digits);
}

}  // namespace detail
}  // namespace quillnote

std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record) {
  out.write("CommonMessageProperties{", 24);
  quillnote::detail::writeFields(out, record);
  out.put('}');
  return out;
}
