// The event model: attribute names both ways, the checks of CloudEvents' types against tables of
// their edges, the time an identifier gives, and describe()'s sentences.
#include <gtest/gtest.h>

#include <quillnote/uuid.h>
#include <quillnote/validation.h>

#include "internal/utf8.h"
#include "model.h"
#include "test_events.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

namespace ce = quillnote::cloudevents;
namespace model = quillnote::cloudevents::detail;
using quillnote::RecordField;

// Runs the numbering of Attribute from None (0) to one past data (15), so that 16 shows what both
// functions give just beyond the table. The loop fails when a new name is put in kNames out of
// step with the enumeration.
TEST(CloudEventsNames, EveryAttributeIsFoundByItsName) {
  for (int n = 0; n <= 16; ++n) {
    const auto attribute = static_cast<ce::Attribute>(n);
    const std::string name = ce::attributeName(attribute);
    SCOPED_TRACE(n);
    EXPECT_EQ(model::attributeNameSize(attribute), name.size());
    // None and Other have no spelling of their own, so there is nothing to look up backwards;
    // their length of 0 has been compared by then.
    if (name.empty()) continue;
    // "data" is a well-formed attribute name, so without the format's members it is an ordinary
    // Other; only the call with `json` set turns it into Data.
    const ce::Attribute expected =
        attribute == ce::Attribute::Data ? ce::Attribute::Other : attribute;
    EXPECT_EQ(model::attributeFromName(name.data(), name.size()), expected);
    EXPECT_EQ(model::attributeFromName(name.data(), name.size(), true), attribute);
    EXPECT_LE(name.size(), 20u);
  }
  // A value far outside the enumeration must give an empty string and not an index past the end of
  // kNames.
  EXPECT_STREQ(ce::attributeName(static_cast<ce::Attribute>(99)), "");
  EXPECT_EQ(model::attributeFromName("data_base64", 11, true), ce::Attribute::Data);
  // The underscore makes this text an invalid name, hence None, where "data" without `json` is
  // still Other.
  EXPECT_EQ(model::attributeFromName("data_base64", 11), ce::Attribute::None);
  // This lookup does not fold case: capitals are outside a-z, so the text is invalid and not
  // another spelling of id. Folding belongs to tableAttribute.
  EXPECT_EQ(model::attributeFromName("ID", 2), ce::Attribute::None);
  EXPECT_EQ(model::attributeFromName("", 0), ce::Attribute::None);
  EXPECT_EQ(model::attributeFromName("traceparent", 11), ce::Attribute::Other);
  // A name that merely begins with a table name must not match it.
  EXPECT_EQ(model::attributeFromName("idx", 3), ce::Attribute::Other);
}

// The plain matching: lower-case when the binding folds case, then each name of the table.
ce::Attribute referenceTableAttribute(std::string text, bool foldsCase) {
  // Only A to Z are changed. Setting bit 0x20 blindly would also turn '@' (0x40) into '`' (0x60),
  // which is harmless only because no table name holds such a byte.
  if (foldsCase)
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // 14 is Other, whose name is empty: without the exception an empty text would match it and come
  // back as Other where None is due.
  for (int n = 1; n <= 15; ++n)
    if (n != 14 && text == ce::attributeName(static_cast<ce::Attribute>(n)))
      return static_cast<ce::Attribute>(n);
  return ce::Attribute::None;
}

TEST(CloudEventsNames, TheSwitchAndWordMatchAgreeWithThePlainOneAtEveryPlaceAndByte) {
  // Every byte at every place of every name of the table (the word compare's words overlap from
  // byte 8 on), and every length from 0 to 20 of each, both with and without case folding.
  for (int n = 1; n <= 15; ++n) {
    // Other has an empty name, so there is no place in it to change.
    if (n == 14) continue;
    const std::string name = ce::attributeName(static_cast<ce::Attribute>(n));
    for (const bool folds : {false, true}) {
      for (std::size_t place = 0; place < name.size(); ++place) {
        for (int byte = 0; byte < 256; ++byte) {
          // A new copy for each byte keeps the difference to a single place. The run also includes
          // the name's own byte, so the exact match is covered, and its capital, which matches
          // only when folding.
          std::string text = name;
          text[place] = static_cast<char>(byte);
          SCOPED_TRACE(testing::Message() << name << " place " << place << " byte " << byte);
          ASSERT_EQ(model::tableAttribute(text.data(), text.size(), folds),
                    referenceTableAttribute(text, folds));
        }
      }
      for (std::size_t size = 0; size <= 20; ++size) {
        // Below the name's length this is a prefix, at it the name itself, and above it the name
        // running on into a second copy: for "time", size 3 gives "tim" and size 5 gives "timet".
        // It catches a match that ignores the length.
        const std::string text = (name + name).substr(0, size);
        ASSERT_EQ(model::tableAttribute(text.data(), text.size(), folds),
                  referenceTableAttribute(text, folds))
            << text;
      }
    }
  }
}

// walkEvent names the record's fields through attributeOf, so two fields swapped there would write
// each value under the other's name. None and a number outside the enumeration must both end at
// the empty name.
TEST(CloudEventsNames, EachRecordFieldHasItsOwnAttribute) {
  const struct {
    RecordField field;
    const char* name;
  } cases[] = {{RecordField::MessageId, "id"},
               {RecordField::MessageType, "type"},
               {RecordField::TargetTopic, "targettopic"},
               {RecordField::ReplyTopic, "replytopic"},
               {RecordField::Priority, "priority"},
               {RecordField::RelatedToMessage, "relatedtomessage"},
               {RecordField::SessionId, "sessionid"},
               {RecordField::UserId, "userid"},
               {RecordField::DeliveryMode, "deliverymode"},
               {RecordField::None, ""},
               {static_cast<RecordField>(42), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(ce::attributeName(ce::attributeOf(c.field)), c.name);
  }
}

// One row of a check's table: `offset` counts only when `ok` is false, and passing rows carry 0.
// The text ends at its first zero byte, so a row cannot hold one inside.
struct CheckCase {
  const char* text;
  bool ok;
  std::size_t offset;
};

// Since C++17 noexcept is part of a function's type, so a check that loses it no longer compiles
// here. The fault's byte is not compared; the UTF-8 word test below does that for checkUtf8.
void expectChecks(model::Fault (*check)(const char*, std::size_t) noexcept,
                  const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.text);
    const model::Fault fault = check(c.text, std::strlen(c.text));
    EXPECT_EQ(fault.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(fault.offset, c.offset);
    }
  }
}

// A number out of range is faulted at the end of the text, after its digits: 2147483648 gives 10,
// its length, and the 23 digits give 23 although they overflow 64 bits too. A leading zero is
// faulted at the digit after it, so "007" gives 1 and "-01" gives 2. "-0" passes.
TEST(CloudEventsTypes, IntegersAreDecimalWithoutLeadingZerosWithin32Bits) {
  expectChecks(model::checkInteger, {{"0", true, 0},
                                     {"7", true, 0},
                                     {"-1", true, 0},
                                     {"-0", true, 0},
                                     {"2147483647", true, 0},
                                     {"-2147483648", true, 0},
                                     {"2147483648", false, 10},
                                     {"-2147483649", false, 11},
                                     {"99999999999999999999999", false, 23},
                                     {"", false, 0},
                                     {"-", false, 1},
                                     {"007", false, 1},
                                     {"-01", false, 2},
                                     {"+1", false, 0},
                                     {"1 ", false, 1},
                                     {"1.0", false, 1},
                                     {"1e3", false, 1}});
}

// The offsets differ by field. A month or day out of range is faulted at its first digit (5 and
// 8), an hour or minute just past its last (13 and 16). A missing zone is faulted at the end, 19,
// and "+0200" at 22, where the colon should stand. Second 60 passes as a leap second, and 1900 is
// no leap year although 4 divides it.
TEST(CloudEventsTypes, TimesAreRfc3339) {
  expectChecks(model::checkTime, {{"2018-04-05T17:31:00Z", true, 0},
                                  {"2018-04-05t17:31:00z", true, 0},
                                  {"2018-04-05T17:31:00.123456789Z", true, 0},
                                  {"2018-04-05T17:31:00+02:00", true, 0},
                                  {"2018-04-05T17:31:00-11:30", true, 0},
                                  {"2016-12-31T23:59:60Z", true, 0},
                                  {"2024-02-29T00:00:00Z", true, 0},
                                  {"2023-02-29T00:00:00Z", false, 8},
                                  {"1900-02-29T00:00:00Z", false, 8},
                                  {"2018-13-05T17:31:00Z", false, 5},
                                  {"2018-04-31T17:31:00Z", false, 8},
                                  {"2018-04-05 17:31:00Z", false, 10},
                                  {"2018-04-05T24:00:00Z", false, 13},
                                  {"2018-04-05T17:60:00Z", false, 16},
                                  {"2018-04-05T17:31:00", false, 19},
                                  {"2018-04-05T17:31:00.Z", false, 20},
                                  {"2018-04-05T17:31:00+0200", false, 22},
                                  {"2018-04-05T17:31:00Zjunk", false, 20},
                                  {"18-04-05T17:31:00Z", false, 2},
                                  {"", false, 0}});
}

// A broken escape is faulted at its '%', not at the bad digit. A colon in the first segment makes
// what precedes it a scheme, which must start with a letter, so "1a:b" and ":b" fail at 0, while
// "a/b:c" passes because the slash comes first. Raw non-ASCII bytes fail; the same characters
// percent-encoded pass.
TEST(CloudEventsTypes, SourcesAreNonEmptyUriReferences) {
  expectChecks(model::checkUriReference,
               {{"/mycontext", true, 0},
                {"https://example.com/a?b=c#d", true, 0},
                {"urn:uuid:6e8bc430-9c3a-11d9-9669-0800200c9a66", true, 0},
                {"mailto:a@example.com", true, 0},
                {"a/b:c", true, 0},
                {"%C3%A9t%C3%A9", true, 0},
                {"orders", true, 0},
                {"", false, 0},
                {"/a b", false, 2},
                {"/a%2", false, 2},
                {"/a%zz", false, 2},
                {"1a:b", false, 0},
                {":b", false, 0},
                {"a\"b", false, 1},
                {"/\xc3\xa9", false, 1}});
}

TEST(CloudEventsTypes, Utf8AndControls) {
  // A bad sequence is faulted at its first byte, even when a later one is at fault or absent: the
  // cut "\xe2\x82" after one letter gives 1. The overlong form (C0 A0) and the surrogate (ED A0
  // 80) are refused as well.
  expectChecks(model::checkUtf8, {{"plain", true, 0},
                                  {"Zo\xc3\xab", true, 0},
                                  {"\xf0\x9f\x98\x80", true, 0},
                                  {"a\xc0\xa0", false, 1},
                                  {"ab\xed\xa0\x80", false, 2},
                                  {"\x80", false, 0},
                                  {"a\xe2\x82", false, 1}});
  // The C1 controls take two bytes in UTF-8, so U+0085 is found as C2 85 and faulted at the C2.
  // U+00A0 also begins with C2 but lies just past the range and passes, so the first byte alone
  // cannot decide.
  expectChecks(model::checkNoControls, {{"a b", true, 0},
                                        {"Zo\xc3\xab", true, 0},
                                        {"a\tb", false, 1},
                                        {"ab\x7f", false, 2},
                                        {"a\xc2\x85", false, 1},
                                        {"a\xc2\xa0", true, 0}});
}

// checkUtf8 takes eight ASCII bytes at a time: held against the byte-by-byte reading for every
// length up to 40 and a non-ASCII character, a bad byte or a cut sequence at every position.
TEST(CloudEventsTypes, Utf8WordPathAgreesWithTheByteReading) {
  const auto reference = [](const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
      std::uint32_t codePoint;
      const std::size_t length =
          quillnote::detail::decodeUtf8(bytes + i, text.size() - i, codePoint);
      // decodeUtf8's length of 0 marks a bad sequence. It has to end the loop here, since a step
      // of 0 would never move on.
      if (length == 0) return model::Fault{false, i, bytes[i]};
      i += length;
    }
    return model::Fault{true, 0, 0};
  };
  // Three whole characters of two, three and four bytes come first, then five faults: a byte that
  // UTF-8 never uses, a lone continuation byte, two cut sequences and a surrogate.
  const std::string inserts[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xff",
                                 "\x80",     "\xc3",         "\xe2\x82",         "\xed\xa0\x80"};
  for (std::size_t length = 0; length <= 40; ++length) {
    // `at` goes up to `length` itself, so the insert also stands at the very end, where a cut
    // sequence meets the end of the text and not a following 'a'.
    for (std::size_t at = 0; at <= length; ++at) {
      for (const std::string& insert : inserts) {
        std::string text(length, 'a');
        text.insert(at, insert);
        SCOPED_TRACE(testing::Message() << length << " " << at << " " << insert.size());
        const model::Fault fast = model::checkUtf8(text.data(), text.size());
        const model::Fault plain = reference(text);
        ASSERT_EQ(fast.ok, plain.ok);
        ASSERT_EQ(fast.offset, plain.offset);
        ASSERT_EQ(fast.byte, plain.byte);
      }
    }
  }
}

TEST(CloudEventsTime, TheTimeOrderedLayoutGivesItsCreationTimeOthersNone) {
  char text[model::kTimeRoom];
  std::size_t size = model::writeTime(UUId(quillnote_ce_test::kTimed), text);
  // writeTime returns a length, and the string is built from it, so no terminator is relied on.
  EXPECT_EQ(std::string(text, size), quillnote_ce_test::kTimedText);
  EXPECT_TRUE(model::checkTime(text, size).ok);
  // Three reasons for no time, each giving length 0: another layout, the null identifier's 25-byte
  // text, and capitals, which are not canonical even where the digits would give a time.
  EXPECT_EQ(model::writeTime(UUId(quillnote_ce_test::kRandom), text), 0u);
  EXPECT_EQ(model::writeTime(UUId("00000000-00000-00000-0000"), text), 0u);
  EXPECT_EQ(model::writeTime(UUId("01A29FA3-0A44-731B-9777-5B3326C454F0"), text), 0u);
  // A freshly generated identifier's time is now, to the second.
  const UUId fresh;
  size = model::writeTime(fresh, text);
  // 19 characters up to the seconds, a point, nine digits and the Z make 30, which leaves two
  // bytes of kTimeRoom.
  ASSERT_EQ(size, 30u);
  EXPECT_TRUE(model::checkTime(text, size).ok);
  EXPECT_EQ(text[size - 1], 'Z');
}

// The plain reading of canonical text, byte by byte.
bool referenceCanonical(const char* text) {
  for (int i = 0; i < 36; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
    // A hyphen is required at its four places and refused at the other 32, so a shifted hyphen
    // fails twice over.
    if (hyphen ? byte != '-' : !hex) return false;
  }
  return true;
}

TEST(CloudEventsIdentifier, TheWordCheckAgreesWithTheByteReadingAtEveryPlaceAndByte) {
  // Every byte at every place of texts that hold every digit and letter, and of one beside them
  // each way (the words overlap from byte 28 on, so a byte is read once or twice).
  const char* bases[] = {quillnote_ce_test::kTimed, "0123abcd-ef45-6789-abcd-ef0123456789",
                         "ffffffff-ffff-ffff-ffff-ffffffffffff",
                         "99999999-9999-9999-9999-999999999999"};
  for (const char* base : bases) {
    // The unchanged text must pass first; otherwise both sides could agree on refusing every
    // variant and the loops would show little.
    ASSERT_TRUE(model::isCanonicalText(base));
    for (int place = 0; place < 36; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        // Exactly 36 bytes without a terminator, as isCanonicalText promises to read no more.
        char text[36];
        std::memcpy(text, base, 36);
        text[place] = static_cast<char>(byte);
        SCOPED_TRACE(testing::Message() << base << " place " << place << " byte " << byte);
        ASSERT_EQ(model::isCanonicalText(text), referenceCanonical(text));
      }
    }
  }
  // Two faults at once, so that no single-fault pattern hides another.
  char text[36];
  std::memcpy(text, quillnote_ce_test::kTimed, 36);
  // The faults lie in different words, the first (bytes 0 to 7) and the last (28 to 35), and are
  // of different kinds: a capital and a byte with its high bit set.
  text[3] = 'A';
  text[33] = static_cast<char>(0xe9);
  EXPECT_FALSE(model::isCanonicalText(text));
}

// identifierCode has a short path for 36 canonical bytes and leaves the rest to
// validateIdentifier. The capitals matter most here: their length fits the short path but their
// bytes do not, so the verdict must still come from the full check.
TEST(CloudEventsIdentifier, TheVerdictIsValidateIdentifiersForEveryLength) {
  const std::string canonical = quillnote_ce_test::kTimed;
  std::vector<std::string> texts = {"", "00000000-00000-00000-0000", canonical + "0",
                                    "01A29FA3-0A44-731B-9777-5B3326C454F0",
                                    "{01a29fa3-0a44-731b-9777-5b3326c454f}"};
  // Prefixes of every length, the last being the whole text.
  for (std::size_t size = 0; size <= canonical.size(); ++size)
    texts.push_back(canonical.substr(0, size));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(model::identifierCode(text.data(), text.size()),
              quillnote::validateIdentifier(text.data(), text.size()));
  }
}

// The time the plain way: creationTime's time point, divided down field by field.
std::string referenceTime(const UUId& id) {
  std::chrono::system_clock::time_point time;
  // The empty string stands for "no time" and equals what a length of 0 from writeTime gives.
  if (!quillnote::creationTime(id, time)) return "";
  const std::int64_t nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  const std::int64_t seconds = nanoseconds / 1000000000;
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March the leap day is a
  // year's last day, so the month arithmetic need not know about leap years.
  std::int64_t days = seconds / 86400 + 719468;
  const std::int64_t inDay = seconds % 86400;
  // 146097 is the number of days in 400 Gregorian years, after which the calendar repeats. For
  // 2000-02-29, day 11016 since 1970, `days` is 730484, so `era` is 4 and `dayOfEra` 146096, the
  // very last day of its era.
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. For 146096 that is (146096 - 100 + 4 - 1) /
  // 365 = 399; without the last term it would be 400, a year too many.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months counted from March (0) to February (11); five months from March on have 153 days. Day
  // 365 of the example gives 1827 / 153 = 11, then day 365 - 337 + 1 = 29.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February belong to the year that began the March before, so they need one more:
  // 399 + 1600 + 1 = 2000.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2);
  // RFC 3339 has four digits for the year, so a later time counts as none.
  if (year > 9999) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%09lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(inDay / 3600),
                static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60),
                static_cast<long long>(nanoseconds % 1000000000));
  return text;
}

// Version 7 text for 48 bits of milliseconds, 12 of ticks, and the given version and variant
// digits.
std::string timedText(std::uint64_t milliseconds, unsigned ticks, char version, char variant) {
  char text[96];
  // The upper 32 bits of the milliseconds fill the first group and the lower 16 the second.
  // 951782400000 with ticks 0, version '7' and variant '8' gives
  // "00dd9aa6-e000-7000-8777-5b3326c454f0".
  std::snprintf(text, sizeof text, "%08llx-%04llx-%c%03x-%c777-5b3326c454f0",
                static_cast<unsigned long long>(milliseconds >> 16 & 0xffffffff),
                static_cast<unsigned long long>(milliseconds & 0xffff), version, ticks & 0xfff,
                variant);
  return text;
}

TEST(CloudEventsTime, TheDigitWriterAgreesWithTheClockEverywhere) {
  // These 13 edges are tried with every tick, hence the 13 in the loop below; adding one means
  // changing that number too. In millisecond 9223372036854 only the first 775807 nanoseconds fit a
  // signed 64-bit count, so that limit falls between two ticks.
  std::vector<std::uint64_t> milliseconds = {0, 1, 999, 1000, 86399999, 86400000,
                                             // 2000-02-29, 2100-03-01, the last milliseconds of
                                             // 2262-04-11 (past them system_clock holds no
                                             // time), the last of 9999, the layout's last
                                             951782400000ull, 4107542400000ull, 9223372036853ull,
                                             9223372036854ull, 9223372036855ull, 253402300799999ull,
                                             (std::uint64_t{1} << 48) - 1};
  // The fixed seed gives the same values in every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // The first batch stays within a 64-bit count of nanoseconds, where there is a time to compare;
  // the second spreads over the full 48 bits and so mostly lies past it.
  for (int i = 0; i < 20000; ++i) milliseconds.push_back(random() % 9223372036855ull);
  for (int i = 0; i < 200; ++i) milliseconds.push_back(random() >> 16);
  // The 17th character is a capital, which makes the text non-canonical. The remainders by 17
  // below keep the array's terminating zero out.
  const char hex[] = "0123456789abcdefA";
  for (std::size_t n = 0; n < milliseconds.size(); ++n) {
    // Every tick for the first ones; the version and variant digits in turn.
    const unsigned ticks = n < 13 ? 0 : static_cast<unsigned>(random() % 4096);
    // One identifier in 40 gets a version digit drawn at random, so refusals by version are
    // compared as well as times.
    const char version = n % 40 == 1 ? hex[random() % 17] : '7';
    const char variant = hex[n % 17];
    // From 0 to 4095 for the edges, a single pass with the drawn tick for the others.
    for (unsigned tick = ticks; tick < (n < 13 ? 4096u : ticks + 1); ++tick) {
      const UUId id(timedText(milliseconds[n], tick, version, variant));
      char text[model::kTimeRoom];
      const std::size_t size = model::writeTime(id, text);
      SCOPED_TRACE(id.getValue());
      ASSERT_EQ(std::string(text, size), referenceTime(id));
    }
  }
}

TEST(CloudEventsDescribe, EachProblemInWords) {
  // refusal() fills in the attribute, problem, offset and byte; `header` and `field` are set
  // afterwards, as a caller does that knows the header or has the record's own verdict.
  ce::Result repeated = model::refusal(ce::Attribute::Id, ce::Problem::Repeated);
  repeated.header = "CE-Id";
  ce::Result integer = model::refusal(ce::Attribute::Priority, ce::Problem::BadInteger, 1, 'x');
  integer.header = "ce-priority";
  ce::Result identifier = model::refusal(ce::Attribute::SessionId, ce::Problem::NotIdentifier);
  identifier.field = {RecordField::SessionId, CommonMessageProperties::InvalidCharacter, 3, 0};
  ce::Result other = model::refusal(ce::Attribute::Other, ce::Problem::BadName);
  other.header = "ce-Foo_Bar";
  ce::Result field = model::refusal(ce::Attribute::DeliveryMode, ce::Problem::BadField);
  field.field = {RecordField::DeliveryMode, CommonMessageProperties::ValueTooLong, 12, 0};
  // BadEncoding has several sentences, chosen by attribute and byte: Data speaks of Base64, '%' of
  // hexadecimal digits, '"' of the quoted value and 0x0A of a control byte. Repeated likewise has
  // its own wording for Data. A byte is shown as a character only when it is printable, so 0x7F
  // appears as a number alone.
  const struct {
    ce::Result result;
    std::string sentence;
  } cases[] = {
      {ce::Result(), "the event is valid"},
      {repeated, "id (\"CE-Id\"): the attribute was given twice"},
      {integer,
       "priority (\"ce-priority\"): byte 0x78 ('x') at offset 1 does not fit a CloudEvents "
       "Integer (a '-' and decimal digits, no leading zero)"},
      {model::refusal(ce::Attribute::Source, ce::Problem::Missing),
       "source: the required attribute is missing"},
      {model::refusal(ce::Attribute::SpecVersion, ce::Problem::BadSpecVersion),
       "specversion: the version is not 1.0"},
      {identifier,
       "sessionid: the value is not an identifier in canonical form (session identifier: the "
       "text is not an identifier in canonical form from offset 3 on)"},
      {other, "attribute (\"ce-Foo_Bar\"): the name is not an attribute name (a-z and 0-9 only)"},
      {model::refusal(ce::Attribute::UserId, ce::Problem::BadEncoding, 4, '%'),
       "userid: byte 0x25 ('%') at offset 4 is not followed by two hexadecimal digits"},
      {model::refusal(ce::Attribute::UserId, ce::Problem::BadEncoding, 6, '"'),
       "userid: byte 0x22 ('\"') at offset 6 breaks the quoted value"},
      {model::refusal(ce::Attribute::UserId, ce::Problem::BadEncoding, 2, 0x0a),
       "userid: byte 0x0A at offset 2 is a control byte"},
      {model::refusal(ce::Attribute::Data, ce::Problem::BadEncoding, 2, '*'),
       "data: byte 0x2A ('*') at offset 2 is not Base64"},
      {model::refusal(ce::Attribute::Type, ce::Problem::BadUtf8, 5),
       "type: the value is not valid UTF-8 from offset 5 on"},
      {model::refusal(ce::Attribute::Time, ce::Problem::BadTime, 10),
       "time: the value is not an RFC 3339 timestamp from offset 10 on"},
      {model::refusal(ce::Attribute::Source, ce::Problem::BadUri, 2),
       "source: the value is not a non-empty URI-reference from offset 2 on"},
      {model::refusal(ce::Attribute::TargetTopic, ce::Problem::NotCarried, 3, 0x7f),
       "targettopic: byte 0x7F at offset 3 cannot be carried exactly by the binding"},
      {field, "deliverymode: " + quillnote::describe(field.field)},
      {model::refusal(ce::Attribute::None, ce::Problem::BadJson, 17),
       "event: the text is not a JSON event from offset 17 on"},
      {model::refusal(ce::Attribute::Priority, ce::Problem::BadType),
       "priority: the JSON type of the member is wrong for the attribute"},
      {model::refusal(ce::Attribute::Data, ce::Problem::Repeated),
       "data: the event has both data and data_base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(ce::describe(c.result), c.sentence);
  }
  // The header decides the wording of Missing: with one, the attribute came but had no value and
  // "is empty"; without one, as for source above, it "is missing".
  ce::Result empty = model::refusal(ce::Attribute::Type, ce::Problem::Missing);
  empty.header = "ce-type";
  EXPECT_EQ(ce::describe(empty), "type (\"ce-type\"): the required attribute is empty");
}

}  // namespace
