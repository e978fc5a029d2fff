// The header-safe form: the word check against the plain rule for every length, position and
// byte, encoding and decoding of every byte, the walk's absent fields, setField from encoded
// text (refusals, escapes of either case, sizes no text can have), and write-then-read of
// hostile records in both forms.
#include <gtest/gtest.h>

#include <quillnote/fields.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>

#include "references.h"
#include "test_support.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../tests/test_support.h"
#include "fields/header_text.h"

namespace {

using quillnote_test::kV4;
using quillnote_test::kV7;
using Props = CommonMessageProperties;
using quillnote::HeaderSafe;
using quillnote::RecordField;
using quillnote::ValidationResult;

using quillnote_test::referenceEncode;
using quillnote_test::referencePlainByte;

// One byte at a time is changed in a text that otherwise needs no escaping, so the answer for the
// whole text must equal the answer for that byte. Over lengths 0 to 80 there are 3240 positions,
// and with 256 values and two backgrounds about 1.66 million checks, which covers the text lengths
// on both sides of a word boundary.
TEST(HeaderText, WordCheckAgreesWithThePlainRuleAtEveryLengthPositionAndByte) {
  // Two backgrounds: ordinary text, and the plain bytes next to the ones that need escaping.
  const std::string backgrounds[] = {std::string(80, 'a'),
                                     "!#$&~}!#$&~}!#$&~}!#$&~}!#$&~}!#$&~}!#$&~}!#$&~}!#$&~}!#$&~}"
                                     "!#$&~}!#$&~}!#$&~}!#$&"};
  // In the second background '!', '#', '$' and '&' surround the codes of '"' (0x22) and '%'
  // (0x25), while '}' and '~' sit just below delete (0x7F). A word-wide comparison that is off by
  // one, or that carries into the next byte, would show up here and not among the letters.
  for (const std::string& background : backgrounds) {
    for (std::size_t length = 0; length <= 80; ++length) {
      // The text sits at the end of a larger buffer, so a read past it would have to cross into
      // what the sanitizers watch.
      std::string text = background.substr(0, length);
      // Stays valid through the loops below, since writing to text[at] does not move the string's
      // buffer.
      const auto* data = reinterpret_cast<const unsigned char*>(text.data());
      // The untouched text must pass first; otherwise a false result below could not be blamed on
      // the changed byte. For length 0 this is the whole check.
      ASSERT_TRUE(quillnote::detail::hasNothingToEscape(data, length)) << length;
      for (std::size_t at = 0; at < length; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          const char kept = text[at];
          text[at] = static_cast<char>(byte);
          const bool got = quillnote::detail::hasNothingToEscape(data, length);
          // Put back before the comparison, so that the next value starts from the clean
          // background and a single byte is ever out of place.
          text[at] = kept;
          if (got != referencePlainByte(static_cast<unsigned char>(byte))) {
            FAIL() << "length " << length << ", byte 0x" << std::hex << byte << " at " << std::dec
                   << at;
          }
        }
      }
    }
  }
}

// The one-pass encoder against the reference at every length that reaches its blocks and its
// padded tail, with every byte value at every position, on a plain background and on one where
// every other byte is escaped; the output buffer is exactly the room it asks for.
TEST(HeaderText, EncoderAgreesWithTheReferenceAtEveryLengthPositionAndByte) {
  // The dense background is 40 pairs, 80 bytes, beginning with ' "b%b% "'. Single plain letters
  // stand between runs of one to three escaped bytes, so the encoder has to switch between copying
  // and escaping all the time, and its output grows to nearly three times the input in places.
  const std::string backgrounds[] = {std::string(80, 'a'), [] {
                                       std::string dense;
                                       for (int i = 0; i < 40; ++i) dense += i % 3 ? "b%" : " \"";
                                       return dense;
                                     }()};
  for (const std::string& background : backgrounds) {
    for (std::size_t length = 0; length <= 80; ++length) {
      std::string text = background.substr(0, length);
      std::vector<char> out(quillnote::detail::encodeRoom(length));
      // A lambda returning void, because a gtest ASSERT leaves the enclosing function with a plain
      // return. It reads `text` by reference and so sees the byte changed last.
      const auto check = [&] {
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        char* end = quillnote::detail::encodeHeaderText(data, length, out.data());
        ASSERT_EQ(std::string(out.data(), end), referenceEncode(text));
        // The table version must write the same text as the one above, so either can stand in for
        // the other.
        end = quillnote::detail::encodeHeaderTextByTable(data, length, out.data());
        ASSERT_EQ(std::string(out.data(), end), referenceEncode(text));
        // As the walk calls it: the plain start copied, the rest encoded.
        end = quillnote::detail::encodeHeaderText(data, length, out.data(),
                                                  quillnote::detail::firstToEscape(data, length));
        ASSERT_EQ(std::string(out.data(), end), referenceEncode(text));
        // With nothing to escape, firstToEscape gives the length, just as find_if gives the end;
        // visitText relies on that equality to hand a text out in place.
        ASSERT_EQ(static_cast<std::ptrdiff_t>(quillnote::detail::firstToEscape(data, length)),
                  std::find_if(text.begin(), text.end(), [](char c) {
                    return !referencePlainByte(static_cast<unsigned char>(c));
                  }) - text.begin());
      };
      // ASSERT inside `check` ends the lambda alone; this wrapper carries the failure outwards and
      // stops the test at the first mismatch. The call before the position loop covers the plain
      // background and the length 0.
      ASSERT_NO_FATAL_FAILURE(check()) << length;
      for (std::size_t at = 0; at < length; ++at) {
        const char kept = text[at];
        for (int byte = 0; byte < 256; ++byte) {
          text[at] = static_cast<char>(byte);
          ASSERT_NO_FATAL_FAILURE(check())
              << "length " << length << ", byte " << byte << " at " << at;
        }
        // Restored after all 256 values, since each of them overwrites the one before.
        text[at] = kept;
      }
    }
  }
}

// A plain reference reading, written apart from the decoder: the decoded text, or the offset
// and byte of the first fault.
struct Reading {
  // `offset` and `byte` mean something only when `ok` is false, and `decoded` only when it is
  // true.
  bool ok;
  std::size_t offset;
  unsigned char byte;
  std::string decoded;
};

// `form` may be longer than `size`; the bytes beyond `size` are never looked at.
Reading referenceDecode(const std::string& form, std::size_t size) {
  // The cast is needed because isxdigit is undefined for the negative values that high bytes have
  // where char is signed.
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string decoded;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(form[i]);
    if (byte == '%') {
      // Both digits must lie inside `size`: "%41" with size 3 passes, with size 2 it fails at i +
      // 2 >= size, and the order of the conditions keeps the digits from being read then. The
      // fault is placed at the '%', not at the digit that is wrong.
      if (i + 2 >= size || !hex(form[i + 1]) || !hex(form[i + 2])) return {false, i, byte, ""};
      // "41" in base 16 is 65, the letter A; the digits may be of either case.
      decoded += static_cast<char>(std::stoi(form.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits, and the loop's own step skips the '%'.
      i += 2;
    } else if (byte < 0x21 || byte > 0x7e) {
      // Spaces, controls, delete and high bytes may not stand raw. A raw quote is within the range
      // and is read as itself, although the encoder would have escaped it: reading is wider than
      // writing.
      return {false, i, byte, ""};
    } else {
      decoded += form[i];
    }
  }
  return {true, 0, 0, decoded};
}

// The one-pass decoder against the reference: every length that reaches its blocks and its
// tail, every byte value at every position of a form with escapes in either case, read from a
// buffer whose bytes past the size would complete an escape.
TEST(HeaderText, DecoderAgreesWithTheReferenceAtEveryLengthPositionAndByte) {
  const std::string backgrounds[] = {std::string(80, 'a') + "41", [] {
                                       std::string dense;
                                       // Twenty groups of four bytes, a high byte with uppercase
                                       // digits and a '.' with lowercase ones by turns, each
                                       // followed by one raw letter. The changed byte thus falls
                                       // on a '%', on either digit and on raw text.
                                       for (int i = 0; i < 20; ++i)
                                         dense += i % 2 ? "%2ex" : "%C3y";
                                       return dense + "41";
                                     }()};
  for (const std::string& background : backgrounds) {
    for (std::size_t length = 0; length <= 80; ++length) {
      std::string form = background.substr(0, length) + "%41";
      const auto check = [&] {
        // Worked out anew on each call, since changing one byte can break an escape, complete one
        // or turn a digit into a new '%'.
        const Reading expected = referenceDecode(form, length);
        std::vector<char> out(quillnote::detail::decodeRoom(length));
        const auto* data = reinterpret_cast<const unsigned char*>(form.data());
        for (const quillnote::detail::HeaderTextRead got :
             {quillnote::detail::readHeaderText(data, length, out.data()),
              quillnote::detail::readHeaderTextByTable(data, length, out.data())}) {
          ASSERT_EQ(got.ok, expected.ok);
          // The position and byte are compared for refusals only; an accepted form has no fault to
          // place.
          if (!got.ok) {
            ASSERT_EQ(got.offset, expected.offset);
            ASSERT_EQ(got.byte, expected.byte);
          } else {
            ASSERT_EQ(std::string(out.data(), got.decodedSize), expected.decoded);
            ASSERT_EQ(got.escaped, form.substr(0, length).find('%') != std::string::npos);
          }
        }
      };
      ASSERT_NO_FATAL_FAILURE(check()) << length;
      for (std::size_t at = 0; at < length; ++at) {
        const char kept = form[at];
        for (int byte = 0; byte < 256; ++byte) {
          form[at] = static_cast<char>(byte);
          ASSERT_NO_FATAL_FAILURE(check())
              << "length " << length << ", byte " << byte << " at " << at;
        }
        form[at] = kept;
      }
    }
  }
}

TEST(HeaderText, EncodesEveryByteAndDecodesItBackInEitherCase) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string text(1, static_cast<char>(byte));
    std::string written;
    // The byte is given as the target topic and caught from that field, then read back below into
    // the user field, as the texts share one encoding.
    quillnote::forEachField(
        Props(UUId(std::string(kV7)), UUId(std::string(kV4)), text, "t"),
        [&](RecordField field, const char* data, std::size_t size) {
          if (field == RecordField::TargetTopic) written.assign(data, size);
        },
        HeaderSafe());
    EXPECT_EQ(written, referenceEncode(text));
    // A plain byte is written as itself; any other takes three characters, so a size of 1 tells
    // the two apart.
    EXPECT_EQ(written.size() == 1, referencePlainByte(static_cast<unsigned char>(byte)));
    std::string lower = written;
    // Turns the digits of an escape to lowercase, "%C3" into "%c3". The test for '%' leaves a
    // plain byte alone, so for those both forms read below are the same text.
    for (std::size_t i = 1; i < lower.size() && lower[0] == '%'; ++i)
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    for (const std::string& form : {written, lower}) {
      Props record = quillnote::emptyRecord();
      const ValidationResult result =
          quillnote::setField(record, RecordField::UserId, form.data(), form.size(), HeaderSafe());
      EXPECT_TRUE(result.ok()) << quillnote::describe(result);
      EXPECT_EQ(record.getUserId(), text);
    }
  }
}

TEST(HeaderSafeSetField, RefusesIncompleteEscapesAndRawBytesWhereTheyAre) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;
    unsigned char byte;
  };
  // Offsets count bytes of the encoded form: "%25%" decodes its first three bytes to one, yet the
  // bare '%' is reported at 3. A faulty escape reports the '%' itself, whichever digit is wrong or
  // absent. The NUL case needs its explicit length of 3.
  const Case cases[] = {
      {"a lone percent", "%", 0, '%'},
      {"one digit", "%4", 0, '%'},
      {"one digit at the end", "abc%4", 3, '%'},
      {"percent at the end", "abc%", 3, '%'},
      {"second digit not hexadecimal", "ab%4g", 2, '%'},
      {"first digit not hexadecimal", "%g4", 0, '%'},
      {"a percent escaped twice is fine, a bare one is not", "%25%", 3, '%'},
      {"a space", "a b", 1, ' '},
      {"a tab", "\tab", 0, '\t'},
      {"NUL", std::string("ab\0", 3), 2, 0},
      {"delete", "ab\x7f", 2, 0x7f},
      {"a high byte", "\xc3\xab", 0, 0xc3},
      {"a raw byte after an escape", "%41 ", 3, ' '},
  };
  // Texts, a number, an identifier and a link must all give the same refusal, because the form is
  // decoded before the field's own reading starts. "a b" as a priority therefore reports the space
  // at 1, where the plain setField would stop at the 'a' at 0.
  for (RecordField field : {RecordField::MessageType, RecordField::UserId, RecordField::Priority,
                            RecordField::MessageId, RecordField::RelatedToMessage}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", field " + quillnote::fieldName(field));
      Props record = quillnote_test::addressedRecord();
      record.setRelatedToMessage(boost::make_shared<Quillnote>(Props()));
      const Props before = record;
      const ValidationResult result =
          quillnote::setField(record, field, c.text.data(), c.text.size(), HeaderSafe());
      EXPECT_EQ(result.field, field);
      EXPECT_EQ(result.code, Props::InvalidCharacter);
      EXPECT_EQ(result.offset, c.offset);
      EXPECT_EQ(result.byte, c.byte);
      // Decoding goes to a separate buffer, so a fault late in the text must not leave a partly
      // written field behind.
      EXPECT_EQ(record, before);
    }
  }
  // Every '%' position of a text cut short after it: the escape is incomplete exactly when fewer
  // than two bytes follow.
  const std::string whole = "type%2Ewith%2eescapes%20everywhere%25";
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string text = whole.substr(0, cut);
    Props record = quillnote::emptyRecord();
    const ValidationResult result = quillnote::setField(record, RecordField::MessageType,
                                                        text.data(), text.size(), HeaderSafe());
    // In a prefix of a well-formed text just the last escape can be incomplete. Cut at 6, "type%2"
    // has its '%' at 4, and 6 - 4 = 2 is less than the 3 bytes an escape takes.
    const std::size_t last = text.rfind('%');
    if (last != std::string::npos && text.size() - last < 3) {
      EXPECT_EQ(result.code, Props::InvalidCharacter);
      EXPECT_EQ(result.offset, last);
      EXPECT_EQ(record.getMessageType(), "");
    } else {
      EXPECT_TRUE(result.ok());
      // Encoding the decoded text again never makes it longer than what was read: "%2E" is a '.',
      // which is plain and goes back as one byte, while "%20" stays at three.
      EXPECT_EQ(referenceEncode(record.getMessageType()).size() <= text.size(), true);
    }
  }
  // The plain setField takes any byte in a text, so InvalidCharacter on a text field comes from
  // the header-safe form, and the sentence can say so. A '%' means a broken escape; other bytes
  // are described as not fit to travel raw.
  EXPECT_EQ(quillnote::describe({RecordField::UserId, Props::InvalidCharacter, 4, '%'}),
            "user: byte 0x25 ('%') at offset 4 is not followed by two hexadecimal digits");
  EXPECT_EQ(quillnote::describe({RecordField::TargetTopic, Props::InvalidCharacter, 2, 0x7f}),
            "target topic: byte 0x7F (delete) at offset 2 is refused for transports");
}

TEST(HeaderSafeSetField, ReadsDecodedValuesAsSetFieldDoes) {
  // Decodes to 100 zeros from 200 bytes, half of them raw and half escaped. That is over the 64
  // decoded bytes handed to setField directly, so numbers built on it take the path that strips
  // the leading zeros.
  const std::string zeros = [] {
    std::string escaped;
    for (int i = 0; i < 100; ++i) escaped += i % 2 ? "%30" : "0";
    return escaped;
  }();
  struct Case {
    const char* name;
    RecordField field;
    std::string text;
    Props::ErrorCode code;
    std::size_t offset;
    unsigned char byte;
    int number;  // the number stored, for the numbers
  };
  const auto ok = Props::NoError;
  const auto bad = Props::InvalidCharacter;
  // The first two digits of the identifier are escaped, so the 40 bytes decode to the usual 36.
  const std::string escapedV7 = "%30%31a29fa3-0a44-731b-9777-5b3326c454f0";
  // Here the escapes are sound and the decoded value is judged, so offsets count decoded bytes:
  // 100 zeros and "2147483648" give 110, not the encoded size. Each non-empty text holds at least
  // one escape, since a fully raw one would go to the plain setField undecoded. With "%2D", 70
  // zeros and "10", the 73 decoded bytes shrink to "-10"; zeros alone shrink to a single 0.
  const Case cases[] = {
      {"escaped digit", RecordField::Priority, "%32", ok, 0, 0, 2},
      {"escaped minus", RecordField::DeliveryMode, "%2D7", ok, 0, 0, -7},
      {"escaped space in a number", RecordField::Priority, "1%20", bad, 1, ' ', 0},
      {"escaped number too large", RecordField::Priority, "%32147483648", Props::ValueTooLong, 10,
       0, 0},
      {"escaped empty", RecordField::Priority, "", Props::EmptyValue, 0, 0, 0},
      {"long escaped zeros", RecordField::Priority, zeros + "2", ok, 0, 0, 2},
      {"long escaped zeros, negative", RecordField::DeliveryMode, "-" + zeros + "%3145", ok, 0, 0,
       -145},
      {"long escaped zeros, largest", RecordField::Priority, zeros + "2147483647", ok, 0, 0,
       INT_MAX},
      {"long escaped zeros, one past", RecordField::Priority, zeros + "2147483648",
       Props::ValueTooLong, 110, 0, 0},
      {"long escaped zeros, many digits", RecordField::Priority, zeros + std::string(40, '9'),
       Props::ValueTooLong, 140, 0, 0},
      {"long escaped zeros, stray byte", RecordField::Priority, zeros + "1x" + std::string(30, '9'),
       bad, 101, 'x', 0},
      {"long escaped, minus inside", RecordField::Priority, zeros + "-1", bad, 100, '-', 0},
      // The zeros between the significant digits are kept, and zeros alone are the number 0.
      {"long, escaped minus, zeros inside", RecordField::DeliveryMode,
       "%2D" + std::string(70, '0') + "10", ok, 0, 0, -10},
      {"long, escaped, zeros only", RecordField::Priority, "%30" + std::string(70, '0'), ok, 0, 0,
       0},
      {"long, escaped minus, zeros only", RecordField::DeliveryMode, "%2D" + std::string(70, '0'),
       ok, 0, 0, 0},
      {"escaped identifier", RecordField::MessageId, escapedV7, ok, 0, 0, 0},
      {"escaped uppercase in an identifier", RecordField::SessionId,
       "%41%31a29fa3-0a44-731b-9777-5b3326c454f0", bad, 0, 'A', 0},
      {"escaped identifier too long", RecordField::MessageId, escapedV7 + "%30",
       Props::ValueTooLong, 37, 0, 0},
      {"escaped identifier far too long", RecordField::RelatedToMessage, zeros, Props::ValueTooLong,
       100, 0, 0},
      {"escaped related", RecordField::RelatedToMessage, escapedV7, ok, 0, 0, 0},
      {"the empty-identifier mark", RecordField::RelatedToMessage, "%22%22", bad, 0, '"', 0},
      {"no link", RecordField::RelatedToMessage, "", ok, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Props record = quillnote_test::addressedRecord();
    // Gives the case with an empty link text something to remove.
    record.setRelatedToMessage(boost::make_shared<Quillnote>(Props()));
    const Props before = record;
    const ValidationResult result =
        quillnote::setField(record, c.field, c.text.data(), c.text.size(), HeaderSafe());
    EXPECT_EQ(result.code, c.code) << quillnote::describe(result);
    EXPECT_EQ(result.offset, c.offset);
    EXPECT_EQ(result.byte, c.byte);
    // Refused cases end here: the record must be untouched, and the numbers and identifiers below
    // were never stored.
    if (c.code != ok) {
      EXPECT_EQ(result.field, c.field);
      EXPECT_EQ(record, before);
      continue;
    }
    EXPECT_EQ(result.field, RecordField::None);
    if (c.field == RecordField::Priority) {
      EXPECT_EQ(record.getPriority(), c.number);
    }
    if (c.field == RecordField::DeliveryMode) {
      EXPECT_EQ(static_cast<int>(record.getDeliveryMode()), c.number);
    }
    if (c.field == RecordField::MessageId) {
      EXPECT_EQ(record.getMessageId().getValue(), kV7);
    }
    if (c.field == RecordField::RelatedToMessage && !c.text.empty()) {
      // Checked with ASSERT because the link is dereferenced on the next line.
      ASSERT_TRUE(record.getRelatedToMessage());
      EXPECT_EQ(record.getRelatedToMessage()->getMessageId().getValue(), kV7);
    }
    if (c.field == RecordField::RelatedToMessage && c.text.empty()) {
      EXPECT_FALSE(record.getRelatedToMessage());
    }
  }
}

// An escape cut short at the end of the value is refused although the bytes after the value
// would complete it: nothing past the size is read, whatever the value's length (the block path
// and the tail).
TEST(HeaderSafeSetField, RefusesAnEscapeCutAtTheEndWhateverFollowsInMemory) {
  for (const std::string& prefix : {std::string("op"), std::string(30, 'p')}) {
    // The number of hexadecimal digits left inside the size. With "op" and 1 the size is 4, so the
    // value is "op%4" and the missing "1" lies directly behind it in the buffer.
    for (const std::size_t digits : {0, 1}) {
      const std::string buffer = prefix + "%41";  // the value is cut before its last digit(s)
      const std::size_t size = prefix.size() + 1 + digits;
      // The prefix is neither a number nor an identifier, yet those fields too must report the
      // '%', since decoding fails before their own check is reached.
      for (RecordField field : {RecordField::MessageType, RecordField::UserId,
                                RecordField::Priority, RecordField::SessionId}) {
        SCOPED_TRACE(std::to_string(size) + " bytes, field " + quillnote::fieldName(field));
        Props record = quillnote_test::addressedRecord();
        const Props before = record;
        const ValidationResult result =
            quillnote::setField(record, field, buffer.data(), size, HeaderSafe());
        EXPECT_EQ(result.field, field);
        EXPECT_EQ(result.code, Props::InvalidCharacter);
        EXPECT_EQ(result.offset, prefix.size());
        EXPECT_EQ(result.byte, '%');
        EXPECT_EQ(record, before);
      }
    }
  }
}

// A size no text can have (a failed read's (size_t)-1, anything above max_size) is refused
// before a byte is read, in both forms and for every field; the pointer is never touched.
TEST(SetField, RefusesSizesNoTextCanHave) {
  // A single byte stands behind the pointer, so any attempt to read the claimed size would run out
  // of bounds.
  const char byte = 'x';
  const std::size_t sizes[] = {static_cast<std::size_t>(-1), std::string().max_size() + 1};
  for (const std::size_t size : sizes) {
    // The numbers of the nine fields. Texts are included although they accept any content, for the
    // size alone is the reason to refuse.
    for (int number = 1; number <= 9; ++number) {
      const auto field = static_cast<RecordField>(number);
      SCOPED_TRACE(quillnote::fieldName(field));
      for (const bool headerSafe : {false, true}) {
        Props record = quillnote_test::addressedRecord();
        const Props before = record;
        // The header-safe overload must compare the size before working out its decoding room,
        // where such a value could overflow; it leaves the refusal to the plain form, so both give
        // the same result.
        const ValidationResult result =
            headerSafe ? quillnote::setField(record, field, &byte, size, HeaderSafe())
                       : quillnote::setField(record, field, &byte, size);
        EXPECT_EQ(result.field, field);
        EXPECT_EQ(result.code, Props::ValueTooLong);
        // The size is reported unchanged, even (size_t)-1.
        EXPECT_EQ(result.offset, size);
        EXPECT_EQ(record, before);
      }
    }
  }
}

using Written = std::vector<std::pair<RecordField, std::string>>;

// The header-safe counterpart of a plain visit. The copy is needed because an escaped text is
// handed out from a buffer that is gone once the callback has returned.
template <class Fields>
Written written(const Fields& fields) {
  Written out;
  quillnote::forEachField(
      fields,
      [&out](RecordField field, const char* data, std::size_t size) {
        out.emplace_back(field, std::string(data, size));
      },
      HeaderSafe());
  return out;
}

TEST(HeaderSafeForEachField, LeavesEmptyTextsOutAndEncodesTheRest) {
  Props record(UUId(std::string(kV7)), UUId(std::string(kV4)), "target://a b", "");
  record.setPriority(-12);
  record.setDeliveryMode(static_cast<Props::DeliveryMode>(INT_MIN));
  // Five of nine: the message type, reply topic and user are empty and there is no link, so those
  // four are not visited. Numbers are always given, and their sign needs no escape.
  const Written bare = {{RecordField::MessageId, kV7},
                        {RecordField::Priority, "-12"},
                        {RecordField::TargetTopic, "target://a%20b"},
                        {RecordField::SessionId, kV4},
                        {RecordField::DeliveryMode, "-2147483648"}};
  EXPECT_EQ(written(record), bare);

  // The percent sign is itself escaped, as %25; otherwise the reader would take it for the start
  // of an escape. The quotes become %22.
  record.setMessageType("100% \"sure\"");
  record.setReplyTopic(std::string(300, ' '));  // longer than the stack buffer
  // Two high bytes and delete become three escapes, 11 characters in all.
  record.setUserId("Zo\xc3\xab\x7f");
  const auto related = boost::make_shared<Quillnote>(Props());
  record.setRelatedToMessage(related);
  // With nothing empty, all nine fields appear, in the same order as in the plain walk.
  const Written all = {{RecordField::MessageId, kV7},
                       {RecordField::MessageType, "100%25%20%22sure%22"},
                       {RecordField::Priority, "-12"},
                       {RecordField::ReplyTopic, referenceEncode(std::string(300, ' '))},
                       {RecordField::TargetTopic, "target://a%20b"},
                       {RecordField::RelatedToMessage, related->getMessageId().getValue()},
                       {RecordField::SessionId, kV4},
                       {RecordField::UserId, "Zo%C3%AB%7F"},
                       {RecordField::DeliveryMode, "-2147483648"}};
  EXPECT_EQ(written(record), all);
  EXPECT_EQ(written(Quillnote(record)), all);

  // Empty identifiers are written all the same, as a mark the reading refuses.
  const Props bare2 = quillnote::emptyRecord();
  // A message needs its identifiers, so leaving them out would hide the fault from the receiver.
  // "%22%22" decodes to two quote characters, which no identifier check accepts.
  const Written empty = {{RecordField::MessageId, "%22%22"},
                         {RecordField::Priority, "1"},
                         {RecordField::SessionId, "%22%22"},
                         {RecordField::DeliveryMode, "0"}};
  EXPECT_EQ(written(bare2), empty);
}

// Plain forEachField: a related message whose identifier is the empty text is given out as a
// text setField refuses, not as the empty text that means no link.
TEST(ForEachField, GivesALinkWithAnEmptyIdentifierAsATextSetFieldRefuses) {
  Props record = quillnote_test::addressedRecord();
  // The link exists but its message has an empty identifier, which has to stay distinct from
  // having no link at all.
  record.setRelatedToMessage(boost::make_shared<Quillnote>(quillnote::emptyRecord()));
  std::string link = "unset";
  quillnote::forEachField(record, [&link](RecordField field, const char* data, std::size_t size) {
    if (field == RecordField::RelatedToMessage) link.assign(data, size);
  });
  EXPECT_EQ(link, "\"\"");
  // Reading the two quotes back must fail; had the link been given out as the empty text, setField
  // would have accepted it and the link would have vanished unnoticed.
  Props received = quillnote::emptyRecord();
  const ValidationResult result =
      quillnote::setField(received, RecordField::RelatedToMessage, link.data(), link.size());
  EXPECT_EQ(result.field, RecordField::RelatedToMessage);
  EXPECT_EQ(result.code, Props::InvalidCharacter);

  record.setRelatedToMessage(boost::shared_ptr<Quillnote>());
  // `link` still holds the two quotes from the first walk. Finding it empty shows that the plain
  // walk does visit an absent link, unlike the header-safe one, which leaves it out.
  quillnote::forEachField(record, [&link](RecordField field, const char* data, std::size_t size) {
    if (field == RecordField::RelatedToMessage) link.assign(data, size);
  });
  EXPECT_EQ(link, "");
}

// The records a transport finds hardest: every one comes back field for field through write
// then read, in both forms; records with an identifier that is not canonical are refused with
// that field named.
TEST(WriteThenRead, GivesEveryRecordBackOrRefusesTheFieldThatCannotComeBack) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  const auto related = boost::make_shared<Quillnote>(Props());
  struct Case {
    const char* name;
    Props record;
    RecordField refused;  // None: it comes back
  };
  // Takes the record by value and returns the changed copy, so `linked` can serve several cases.
  // The change is a plain function pointer, so the lambdas given to it cannot capture anything.
  auto with = [](Props record, void (*change)(Props&)) {
    change(record);
    return record;
  };
  Props linked = quillnote_test::addressedRecord();
  linked.setRelatedToMessage(related);
  // The MiB of '%' triples to 3 MiB in header-safe form, well past any stack buffer, while the
  // 255-byte texts need no escape and are given out in place. In the refused cases the other
  // identifiers are canonical where the case sets them, so the field named is the one at fault:
  // the placeholder's record has a good message identifier and fails on its session.
  const std::vector<Case> cases = {
      {"typical, linked", linked, RecordField::None},
      {"every byte in every text",
       Props(UUId(std::string(kV7)), UUId(std::string(kV4)), everyByte, everyByte, everyByte,
             everyByte),
       RecordField::None},
      {"spaces and controls",
       Props(UUId(std::string(kV7)), UUId(std::string(kV4)), "  padded  ", "\r\n", " 1",
             std::string("\0\0", 2)),
       RecordField::None},
      {"empty texts", Props(UUId(std::string(kV7)), UUId(std::string(kV4)), "", ""),
       RecordField::None},
      {"255-byte texts with nothing to escape",
       Props(UUId(std::string(kV7)), UUId(std::string(kV4)), std::string(255, 't'),
             std::string(255, '~'), std::string(255, '!'), std::string(255, '}')),
       RecordField::None},
      {"a MiB of escapes",
       Props(UUId(std::string(kV7)), UUId(std::string(kV4)), std::string(1 << 20, '%'), "x"),
       RecordField::None},
      {"extreme numbers",
       with(linked,
            [](Props& r) {
              r.setPriority(INT_MIN);
              r.setDeliveryMode(static_cast<Props::DeliveryMode>(INT_MAX));
            }),
       RecordField::None},
      {"the null identifier's text",
       Props(UUId(std::string("00000000-00000-00000-0000")), UUId(std::string(kV4)), "t", "x"),
       RecordField::None},
      {"a placeholder's own record", quillnote::placeholder(UUId(std::string(kV7)))->getRecord(),
       RecordField::SessionId},
      {"an empty message identifier", Props(UUId(std::string()), UUId(std::string(kV4)), "t", "x"),
       RecordField::MessageId},
      {"an uppercase session identifier",
       Props(UUId(std::string(kV7)), UUId(std::string("9F1C7A42-3B5E-4D6F-8A9B-0C1D2E3F4A5B")), "t",
             "x"),
       RecordField::SessionId},
      {"a message identifier with a space",
       Props(UUId(std::string("01a29fa3 0a44-731b-9777-5b3326c454f0")), UUId(std::string(kV4)), "t",
             "x"),
       RecordField::MessageId},
      {"a link whose identifier is empty",
       with(linked,
            [](Props& r) {
              // The link is present, so it must not come back as no link; both forms write a mark
              // in its place that the reader turns down.
              r.setRelatedToMessage(boost::make_shared<Quillnote>(quillnote::emptyRecord()));
            }),
       RecordField::RelatedToMessage},
      {"a link whose identifier is not canonical",
       with(linked,
            [](Props& r) {
              Props other = quillnote::emptyRecord();
              // Plain text with spaces: the header-safe form escapes them and decodes them again,
              // and the identifier check still refuses the result.
              other.setMessageId(UUId(std::string("not an identifier")));
              r.setRelatedToMessage(boost::make_shared<Quillnote>(other));
            }),
       RecordField::RelatedToMessage},
  };
  for (const Case& c : cases) {
    for (const bool headerSafe : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (headerSafe ? ", header-safe" : ", plain"));
      // New readers for each case and form, so nothing gathered from an earlier record can slip
      // into this one.
      quillnote::RecordReader plainReader;
      quillnote::RecordReader safeReader{HeaderSafe()};
      // Both operands are lvalues of one type, so this binds to the chosen reader without copying
      // it.
      quillnote::RecordReader& reader = headerSafe ? safeReader : plainReader;
      const auto add = [&](RecordField field, const char* data, std::size_t size) {
        const char* const key = quillnote::fieldKey(field);
        if (headerSafe) {
          // A header-safe value may hold only 0x21 to 0x7E; the case with every byte in every text
          // is the hardest on this.
          for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            ASSERT_TRUE(byte >= 0x21 && byte <= 0x7e) << "raw byte in a header-safe value";
          }
          // An empty value must not be given out at all; the field is then never added to the
          // reader.
          ASSERT_GT(size, 0u) << "an empty header-safe value";
        }
        reader.add(key, std::strlen(key), data, size);
      };
      if (headerSafe) {
        quillnote::forEachField(c.record, add, HeaderSafe());
      } else {
        quillnote::forEachField(c.record, add);
      }
      Props received = quillnote::emptyRecord();
      // Text from before the read. After a refusal it must still be there; after a success it must
      // be gone, even where the header-safe walk left an empty user out, since the result has to
      // equal the source.
      received.setUserId("left alone when refused");
      const Props untouched = received;
      const ValidationResult result = reader.finish(received);
      EXPECT_EQ(result.field, c.refused) << quillnote::describe(result);
      if (c.refused != RecordField::None) {
        EXPECT_FALSE(result.ok());
        // Although the other fields were good, finish must not have stored any of them.
        EXPECT_EQ(received, untouched);
        continue;
      }
      ASSERT_TRUE(result.ok()) << quillnote::describe(result);
      const boost::shared_ptr<Quillnote> link = received.getRelatedToMessage();
      const boost::shared_ptr<Quillnote> original = c.record.getRelatedToMessage();
      // The presence of a link is compared first, so that one lost or invented on the way is
      // reported by itself.
      ASSERT_EQ(static_cast<bool>(link), static_cast<bool>(original));
      if (link) {
        EXPECT_TRUE(quillnote::isPlaceholder(*link));
        EXPECT_EQ(link->getMessageId(), original->getMessageId());
        // The reader builds a placeholder and not the original message. Its identifier has been
        // checked above, so putting the original in lets the comparison below judge all the other
        // fields.
        received.setRelatedToMessage(original);
      }
      EXPECT_EQ(received, c.record);
    }
  }
}

}  // namespace
