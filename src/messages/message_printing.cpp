#include <quillnote/helpers.h>

#include "../properties/record_printing.h"

std::ostream& operator<<(std::ostream& out, const Quillnote& message) {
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
