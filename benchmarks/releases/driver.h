// The interface between the benchmark program and a driver: a small shared object compiled from
// driver.cpp against one build's headers (today's tree, or a release's own tree) and linked
// against that build's libraries, which the program loads with dlopen(RTLD_LOCAL). It holds no
// Quillnote type, so that no type of one build crosses into another: plain C, one function per
// operation, each doing the operation once on the fixture the driver made.
//
//   const quillnote_bench_driver* driver = quillnote_bench_driver_get();
//   void* fixture = driver->make_fixture();
//   for (const quillnote_bench_operation* op = driver->operations; op->name; ++op)
//   op->run(fixture);
#ifndef QUILLNOTE_BENCHMARKS_RELEASES_DRIVER_H
#define QUILLNOTE_BENCHMARKS_RELEASES_DRIVER_H

#ifdef __cplusplus
extern "C" {
#endif

// One operation: its name (the paired case's group is "NAME, against releases") and the call
// that does it once, on the driver's fixture.
struct quillnote_bench_operation {
  const char* name;
  void (*run)(void* fixture);
};

struct quillnote_bench_driver {
  // The version its headers declare ("1.1.0").
  const char* version;
  // What the operations work on (the source messages, a request, a record, a stream), made with
  // this build's library; freed by free_fixture.
  void* (*make_fixture)(void);
  void (*free_fixture)(void* fixture);
  // The operations this build offers, ended by a null name.
  const struct quillnote_bench_operation* operations;
  // An exported function of each library as this driver's references resolved it: the loader
  // checks (dladdr) that they lie in the files this driver was linked against, not in another
  // build's libraries loaded earlier.
  const void* message_library_function;
  const void* identifier_library_function;
};

// The one symbol a driver exports.
const struct quillnote_bench_driver* quillnote_bench_driver_get(void);

#ifdef __cplusplus
}
#endif

#endif  // QUILLNOTE_BENCHMARKS_RELEASES_DRIVER_H
