// libuuid's random identifier, unparsed into a std::string: the C library's way
// to the same text. Built only when libuuid is found.
#include <uuid/uuid.h>

#include <string>

#include "support.h"

namespace {

template <class State>
void BM_IdentifierLibuuid(State& state) {
  for ([[maybe_unused]] auto _ : state) {
    uuid_t binary;
    uuid_generate_random(binary);
    char text[37];
    uuid_unparse_lower(binary, text);
    std::string value(text, 36);
    benchmark::DoNotOptimize(value.data());
  }
}
QN_CASE(BM_IdentifierLibuuid, "Identifier", "libuuid uuid_generate_random")
    ->Apply(::quillnote::bench::applyPeerThreads);

}  // namespace
