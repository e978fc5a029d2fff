// The one substitution point for the system calls of the identifier generator: the clock, the
// kernel's random bytes, page mapping, the fork and thread-exit hooks, libsodium's set-up and
// the loader. Production code writes QUILLNOTE_SYSTEM(name)(...) and calls ::name; a test build
// that defines QUILLNOTE_IDENTIFIER_TEST_SYSTEM calls the same-named functions of namespace
// quillnote_test_system instead (tests/test_system.h), which can fail, hold or interrupt a call
// (fork in the middle of it). Internal to the identifier library.
#ifndef QUILLNOTE_IDENTIFIER_SYSTEM_H
#define QUILLNOTE_IDENTIFIER_SYSTEM_H

#include <dlfcn.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>
#include <ctime>

#if defined(QUILLNOTE_IDENTIFIER_TEST_SYSTEM)
#include "test_system.h"
#define QUILLNOTE_SYSTEM(call) ::quillnote_test_system::call
#else
#define QUILLNOTE_SYSTEM(call) ::call
#endif

#endif  // QUILLNOTE_IDENTIFIER_SYSTEM_H
