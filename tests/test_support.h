// Small helpers shared by the message library's tests.
#ifndef QUILLNOTE_TESTS_TEST_SUPPORT_H
#define QUILLNOTE_TESTS_TEST_SUPPORT_H

#include <quillnote/quillnote.h>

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

}  // namespace quillnote_test

#endif  // QUILLNOTE_TESTS_TEST_SUPPORT_H
