#include <quillnote/helpers.h>

#include "../properties/record_printing.h"

std::ostream& operator<<(std::ostream& out, const Quillnote& message) {
  out.write("Quillnote{", 10);
  quillnote::detail::writeFields(out, message);
  if (message.getPayload()) {
    out.write(", payload=present}", 18);
  } else {
    out.write(", payload=absent}", 17);
  }
  return out;
}
