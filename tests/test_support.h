// Small helpers shared by the message library's tests. It includes only what it uses itself, so
// that each test names the headers it tests and a change to one rebuilds only those tests.
#ifndef QUILLNOTE_TESTS_TEST_SUPPORT_H
#define QUILLNOTE_TESTS_TEST_SUPPORT_H

#include <quillnote/properties.h>
#include <quillnote/serializable.h>

#include <boost/make_shared.hpp>
#include <string>

namespace quillnote_test {

// A payload that records its own destruction.
struct Payload : ISerializable {
  explicit Payload(bool* destroyed = nullptr) : destroyed(destroyed) {}
  ~Payload() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  bool* destroyed;
};

// Texts longer than the small-string buffer, so copies really allocate.
inline CommonMessageProperties addressedRecord() {
  CommonMessageProperties record("target://warehouse.stock", "stock.level.request",
                                 "event://warehouse.stock.replies", "operator-0042");
  record.setPriority(0);
  return record;
}

// A record every check passes, with a priority other than the default.
inline CommonMessageProperties validRecord() {
  CommonMessageProperties record("target://warehouse.stock", "stock.level.request",
                                 "event://warehouse.stock.replies", "operator 42");
  record.setPriority(2);
  return record;
}

// Canonical identifiers of two versions, as they arrive from elsewhere.
constexpr char kV7[] = "01a29fa3-0a44-731b-9777-5b3326c454f0";
constexpr char kV4[] = "9f1c7a42-3b5e-4d6f-8a9b-0c1d2e3f4a5b";

}  // namespace quillnote_test

#endif  // QUILLNOTE_TESTS_TEST_SUPPORT_H
