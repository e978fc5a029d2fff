// <quillnote/fmt.h> inside the tree, where the mutation stage can plant its faults: the readable
// option and the refusals of the options it cannot take, each with the library's own message.
#include <quillnote/fmt.h>
#include <quillnote/quillnote.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

const CommonMessageProperties& accented() {
  static const CommonMessageProperties record("target://orders", "order.created", "",
                                              "Zo\xc3\xab \xe2\x80\xae");
  return record;
}

// The message fmt::format_error carries for a format string, or "accepted".
std::string refusal(const char* format) {
  try {
    static_cast<void>(fmt::format(fmt::runtime(format), accented(), 5));
  } catch (const fmt::format_error& error) {
    return error.what();
  }
  return "accepted";
}

TEST(FmtFormatter, ReadableOptionWritesTheReadableLine) {
  std::ostringstream readable, escaped;
  readable << quillnote::readable << accented();
  escaped << accented();
  EXPECT_EQ(fmt::format("{:r}", accented()), readable.str());
  EXPECT_EQ(fmt::format("{}", accented()), escaped.str());
  EXPECT_EQ(fmt::format("{:>{}}", accented(), 5), escaped.str()) << "a width argument without r";
}

// A width given as an argument is refused with the library's own message, although its braces
// hold a '}' before the r; options the string formatter does not know are refused by {fmt}.
TEST(FmtFormatter, RefusedOptions) {
  EXPECT_EQ(refusal("{:{}r}"), "quillnote: give the width of {:r} as a number");
  EXPECT_EQ(refusal("{:>{}r}"), "quillnote: give the width of {:r} as a number");
  for (const char* format : {"{:xr}", "{:rr}", "{:r"})
    EXPECT_NE(refusal(format), "accepted") << format;
}

}  // namespace
