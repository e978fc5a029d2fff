// Deliberate memory and arithmetic errors, to show that an ASan+UBSan build reports them at all.
// Disabled: they are not faults of the library. The ASan+UBSan builds run them on purpose as the
// CTest tests asan_sees_errors and ubsan_sees_errors, which pass only when the sanitizer reports
// the error; by hand (one command line):
//   build/asan-gcc/tests/quillnote_test --gtest_also_run_disabled_tests
//       --gtest_filter='SanitizerControl.DISABLED_UseAfterFreeIsReported'
#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(SanitizerControl, DISABLED_UseAfterFreeIsReported) {
  int* volatile block = new int[4]();
  delete[] block;
  const int value = block[0];  // read after the block was freed
  EXPECT_EQ(value, 0);
}

TEST(SanitizerControl, DISABLED_SignedOverflowIsReported) {
  volatile int largest = INT_MAX;
  const int wrapped = largest + 1;  // undefined behaviour
  EXPECT_LT(wrapped, 0);
}

}  // namespace
