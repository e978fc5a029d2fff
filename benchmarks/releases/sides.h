// The builds the release cases pair: today's, through its driver, and each "before" build found
// beside it (a release built from its own tree, or in a clone without the release commits a
// renamed copy of today's own build), each through the driver compiled against its headers and
// linked against its renamed libraries. See ../README.md.
#ifndef QUILLNOTE_BENCHMARKS_RELEASES_SIDES_H
#define QUILLNOTE_BENCHMARKS_RELEASES_SIDES_H

#include <string>
#include <vector>

#include "driver.h"

namespace quillnote {
namespace bench {

struct Side {
  std::string
      name;  // "today", "1.1.0", "copy": the driver's file is quillnote_bench_driver_NAME.so
  std::string label;  // the subject's name in the tables: "quillnote", "release 1.1.0", ...
  const quillnote_bench_driver* driver = nullptr;
  std::string messageLibrary, identifierLibrary;  // the files its probes resolved to
};

// Today's side first, then every before side this build has, each loaded with
// dlopen(RTLD_NOW | RTLD_LOCAL) once. Fails (an empty result, `error` set) when a driver does not
// load or when two sides' functions resolved to the same library file: a side would then time
// another build's code.
const std::vector<Side>& loadSides(std::string& error);

// What the tables say about the before sides: which builds they are, from which files.
std::string describeSides(const std::vector<Side>& sides);

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_RELEASES_SIDES_H
