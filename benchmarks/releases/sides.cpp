// Loads the drivers (sides.h).
#include "sides.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <set>

namespace quillnote {
namespace bench {

namespace {

// Asks the loader which loaded object holds this address. A null pointer, an address in no object
// or a missing file name all give "", which load() rejects.
std::string fileOf(const void* function) {
  Dl_info info{};
  if (function == nullptr || dladdr(function, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

// Any failure returns an empty vector, dropping the sides already gathered. The handles stay open
// because each Side keeps a pointer into its driver.
std::vector<Side> load(std::string& error) {
  // QUILLNOTE_BENCH_DRIVERS: the directory of the drivers; QUILLNOTE_BENCH_BEFORE: the before
  // sides this build made, comma-separated (benchmarks/CMakeLists.txt).
  std::vector<std::string> names = {"today"};
  const std::string before = QUILLNOTE_BENCH_BEFORE;
  // With "1.0.0,1.1.0" the first comma is at 5, giving "1.0.0" and start 6; the next find gives
  // npos, clamped to the size 11, so "1.1.0" is taken and start 12 ends the loop. Empty pieces are
  // skipped.
  for (std::size_t start = 0; start < before.size();) {
    const std::size_t comma = std::min(before.find(',', start), before.size());
    if (comma > start) names.push_back(before.substr(start, comma - start));
    start = comma + 1;
  }
  std::vector<Side> sides;
  std::set<std::string> files;
  for (const std::string& name : names) {
    const std::string path =
        std::string(QUILLNOTE_BENCH_DRIVERS) + "/quillnote_bench_driver_" + name + ".so";
    // RTLD_NOW makes an unresolved symbol fail here, not during a timed run; RTLD_LOCAL keeps this
    // driver's symbols from resolving those of drivers loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Get = const quillnote_bench_driver* (*)();
    const auto get =
        handle ? reinterpret_cast<Get>(dlsym(handle, "quillnote_bench_driver_get")) : nullptr;
    if (get == nullptr) {
      error = path + ": " + dlerror();
      return {};
    }
    Side side;
    side.name = name;
    side.driver = get();
    side.label = name == "today"  ? "quillnote"
                 : name == "copy" ? "today's build, renamed copy"
                                  : "release " + name;
    side.messageLibrary = fileOf(side.driver->message_library_function);
    side.identifierLibrary = fileOf(side.driver->identifier_library_function);
    for (const std::string* file : {&side.messageLibrary, &side.identifierLibrary}) {
#if QUILLNOTE_BENCH_STATIC
      // Linked with static libraries, today's driver (the only side) holds both libraries.
      if (file == &side.identifierLibrary && *file == side.messageLibrary) continue;
#endif
      // insert() reports false for a file already seen, whether from an earlier side or as this
      // side's other library.
      if (file->empty() || !files.insert(*file).second) {
        error = "the driver of " + side.label + " resolved a library function to '" + *file +
                "', which another side uses (or to no file): it would time another build";
        return {};
      }
    }
    sides.push_back(side);
  }
  return sides;
}

}  // namespace

// The statics make load() run on the first call only; later calls get the same vector and error.
// loadError comes first because load() writes to it.
const std::vector<Side>& loadSides(std::string& error) {
  static std::string loadError;
  static const std::vector<Side> sides = load(loadError);
  error = loadError;
  return sides;
}

std::string describeSides(const std::vector<Side>& sides) {
  // Files under the build directory (the drivers' parent) are named from there.
  const std::string drivers = QUILLNOTE_BENCH_DRIVERS;
  // "/b/drivers" gives "/b/". Without a slash, npos + 1 wraps to 0, so the prefix is empty and
  // file names stay whole.
  const std::string build = drivers.substr(0, drivers.rfind('/') + 1);
  auto name = [&build](const std::string& file) {
    return file.compare(0, build.size(), build) == 0 ? file.substr(build.size()) : file;
  };
  std::string text;
  for (const Side& side : sides) {
    if (!text.empty()) text += "; ";
    text += side.label + " (its headers say " + side.driver->version + "; " +
            name(side.messageLibrary) + ", " + name(side.identifierLibrary) + ")";
  }
  return text;
}

}  // namespace bench
}  // namespace quillnote
