// The per-thread identifier generator behind UUId() and IdentifierPair. Internal to the
// identifier library.
#ifndef QUILLNOTE_IDENTIFIER_GENERATOR_H
#define QUILLNOTE_IDENTIFIER_GENERATOR_H

#include <cstddef>

#include "text.h"

#if defined(QUILLNOTE_IDENTIFIER_SEAM)
#include <atomic>
#include <cstdint>
#endif

namespace quillnote {
namespace detail {

// Writes the canonical text of a new version 7 identifier into out[0..36). Strictly greater than
// the previous one of the calling thread. Throws std::bad_alloc only when the thread's state
// cannot be mapped (first call of a thread), having spent nothing; aborts if the kernel supplies
// no random bytes.
void generateIdentifier(char* out);

// Writes two identifiers from one clock reading into out[0..36) and out[36..72), the second
// after the first through the counter. Fails as generateIdentifier does.
void generateIdentifierPair(char* out);

#if defined(QUILLNOTE_IDENTIFIER_SEAM)
// Test seam, compiled only into the seam test's own copy of the generator: each flag makes the
// next page mapping of a thread behave as on a system where that call fails.
namespace seam {
extern bool mappingFails;               // mmap fails (no memory for the key page)
extern bool wipeOnForkMissing;          // madvise(MADV_WIPEONFORK) fails (kernels before 4.14)
extern std::atomic<int> pagesReleased;  // key pages wiped at thread exit (kept spare or unmapped)
extern std::atomic<int> keysDrawn;      // keys drawn from the kernel so far
extern std::uint64_t frozenTicks;       // when not 0, the clock reads this tick
bool sparePagesAreWiped();              // every page kept for later threads is all zero
}  // namespace seam
#endif

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_GENERATOR_H
