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

// The TLS model of the library's thread-locals: initial-exec in the shared library; the default
// in a static one, whose copies linked into plugins would each take a share of the static TLS
// reserve glibc keeps for objects loaded with dlopen, until a dlopen fails for want of it.
#if defined(QUILLNOTE_IDENTIFIER_STATIC)
#define QUILLNOTE_TLS_MODEL
#else
#define QUILLNOTE_TLS_MODEL __attribute__((tls_model("initial-exec")))
#endif

#endif  // QUILLNOTE_IDENTIFIER_SYSTEM_H
