// Calls nothing of the identifier library directly (UUId's comparisons are inline), so a linker
// with --as-needed leaves that library out of the program: the message library must then find it
// by itself at run time, wherever the tree was installed or unpacked. Exits 1 if a clone fails
// to be a distinct message of the same session.
#include <quillnote/quillnote.h>

#include <iostream>

int main() {
  Quillnote message(CommonMessageProperties("target://consumers", "consumer.check"));
  boost::shared_ptr<Quillnote> copy = message.clone();
  const bool ok = *copy != message && copy->getSessionId() == message.getSessionId();
  std::cout << "message_only: " << (ok ? "clone is distinct, same session" : "FAILED") << '\n';
  return ok ? 0 : 1;
}
