// 1.1's generator interface (see generator.cpp beside it): the benchmarks' "before".
#ifndef QUILLNOTE_BENCHMARKS_BEFORE_GENERATOR_H
#define QUILLNOTE_BENCHMARKS_BEFORE_GENERATOR_H

#include <cstddef>
#include <string>

namespace quillnote {
namespace before {

constexpr std::size_t kIdentifierLength = 36;

// The text of a new identifier, as 1.1's UUId() made it (text.cpp).
std::string generatedText();

// Writes the canonical text of a new version 7 identifier into out[0..36). Strictly greater than
// the previous one of the calling thread. Throws std::bad_alloc only when the thread's state
// cannot be mapped (first call of a thread), having spent nothing; aborts if the kernel supplies
// no random bytes.
void generateIdentifier(char* out);

// Writes two identifiers from one clock reading into out[0..36) and out[36..72), the second
// after the first through the counter. Fails as generateIdentifier does.
void generateIdentifierPair(char* out);

}  // namespace before
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_BEFORE_GENERATOR_H
