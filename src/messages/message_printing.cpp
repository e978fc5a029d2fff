#include <quillnote/helpers.h>

#include "../properties/record_printing.h"

// The width is consumed, as by the record's printer.
std::ostream& operator<<(std::ostream& out, const Quillnote& message) {
  out.width(0);
  quillnote::detail::LineWriter line(out);
  line.label("Quillnote{");
  quillnote::detail::writeFields(line, message);
  if (message.getPayload()) {
    line.label(", payload=present}");
  } else {
    line.label(", payload=absent}");
  }
  line.finish();
  return out;
}
