// The per-thread identifier generator behind UUId(). Internal to the identifier library.
#ifndef QUILLNOTE_IDENTIFIER_GENERATOR_H
#define QUILLNOTE_IDENTIFIER_GENERATOR_H

#include <cstddef>

namespace quillnote {
namespace detail {

constexpr std::size_t kIdentifierLength = 36;

// Writes the canonical text of a new version 7 identifier into out[0..36). Strictly greater than
// the previous one of the calling thread. Throws std::bad_alloc only when the thread's state
// cannot be mapped (first call of a thread); aborts if the kernel supplies no random bytes.
void generateIdentifier(char* out);

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_GENERATOR_H
