// The release cases: every operation of today's driver, in group "NAME, against releases",
// with today's driver as "quillnote" and each before side that has the operation as another
// subject, registered with both runners once the drivers are loaded (registerReleaseCases, from
// main). Each subject calls its driver's function once per iteration, so both sides of a pair pay
// the same indirect call.
#include <cstdio>
#include <string>

#include "../support.h"
#include "sides.h"

namespace quillnote {
namespace bench {

namespace {

template <class State>
void runOperation(State& state, const quillnote_bench_driver* driver, void (*run)(void*)) {
  void* fixture = driver->make_fixture();
  run(fixture);  // the thread's identifier state and the stream set up, outside the loop
  const auto before = allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) run(fixture);
  reportAllocations(state, before, -1);  // shown, not checked: releases allocate as they did
  driver->free_fixture(fixture);
}

void (*operationOf(const quillnote_bench_driver* driver, const std::string& name))(void*) {
  for (const quillnote_bench_operation* op = driver->operations; op->name != nullptr; ++op)
    if (name == op->name) return op->run;
  return nullptr;
}

}  // namespace

bool registerReleaseCases() {
  std::string error;
  const std::vector<Side>& sides = loadSides(error);
  if (!error.empty()) {
    std::fprintf(stderr, "release cases: %s\n", error.c_str());
    return false;
  }
  std::printf("- Builds of the release cases: %s.%s\n", describeSides(sides).c_str(),
              sides.size() > 1 ? "" : " No before side: the release cases pair nothing");
  const quillnote_bench_driver* today = sides.front().driver;
  for (const quillnote_bench_operation* op = today->operations; op->name != nullptr; ++op) {
    const std::string group = std::string(op->name) + kAgainstReleases;
    for (const Side& side : sides) {
      const quillnote_bench_driver* driver = side.driver;
      void (*run)(void*) = operationOf(driver, op->name);
      if (run == nullptr) continue;  // an operation this release does not have
      registerPaired(
          group, side.label, [driver, run](Batch& batch) { runOperation(batch, driver, run); }, 0);
      benchmark::RegisterBenchmark(
          (group + "/" + side.label).c_str(),
          [driver, run](benchmark::State& state) { runOperation(state, driver, run); });
    }
  }
  return true;
}

}  // namespace bench
}  // namespace quillnote
