// The per-thread identifier generator behind UUId() and IdentifierPair. Internal to the
// identifier library.
#ifndef QUILLNOTE_IDENTIFIER_GENERATOR_H
#define QUILLNOTE_IDENTIFIER_GENERATOR_H

#include <cstddef>

#include "text/text.h"

namespace quillnote {
namespace detail {

// Writes the canonical text of a new version 7 identifier into out[0..36). Strictly greater than
// the previous one of the calling thread. Allocates nothing but, once per thread, its key page
// and that page's registration for release (thread_key.h). Throws std::bad_alloc only when
// either fails, having spent nothing; aborts if the kernel supplies no random bytes.
void generateIdentifier(char* out);

// Writes two identifiers from one clock reading into out[0..36) and out[36..72), the second
// after the first through the counter. Fails as generateIdentifier does.
void generateIdentifierPair(char* out);

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_GENERATOR_H
