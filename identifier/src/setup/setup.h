// The process's one-time set-up before its first key page: libsodium's initialisation, the
// pthread_key whose destructor releases each thread's page, and the page size. Internal to the
// identifier library.
//
// No thread ever waits for it, so a child forked at any moment can go on: a thread that finds
// the set-up running elsewhere is told to draw its identifier from the kernel this time. A child
// forked with fork() while another thread runs the set-up inherits it finished, because a fork
// handler holds fork() until then (unless the forking thread is the one setting up: it goes on
// in the child); a child forked without fork handlers (_Fork, a raw clone) before the set-up
// began its work starts it again, and one forked in the middle of it draws from the kernel for
// good, since libsodium's own lock may be held by a thread the child does not have.
// Threads: any. Failure: aborts if libsodium cannot be initialised.
#ifndef QUILLNOTE_IDENTIFIER_SETUP_H
#define QUILLNOTE_IDENTIFIER_SETUP_H

#include <pthread.h>

#include <cstddef>

namespace quillnote {
namespace detail {

struct ProcessSetUp {
  pthread_key_t releaseKey;
  bool releaseKeyReady;   // false when no key could be made: threads then keep no page
  std::size_t pageBytes;  // a key page's size, a whole number of pages
};

// The finished set-up, or nullptr while it runs in another thread. `release` becomes the
// destructor of the release key.
const ProcessSetUp* processSetUp(void (*release)(void*));

[[noreturn]] void fatal(const char* what);

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_SETUP_H
