// The readable form of the printers: the block escaper in that form against a plain reference
// for every byte and every UTF-8 sequence length at every position, the manipulators on a
// stream, and long texts whose characters straddle the printer's pieces.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/printing.h>
#include <quillnote/properties.h>

#include "references.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "printing/line_writer.h"

namespace {

using quillnote::detail::TextForm;

// The default form, one byte at a time.
void referenceEscapedByte(unsigned char byte, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  const char* named = byte == '\n'   ? "\\n"
                      : byte == '\r' ? "\\r"
                      : byte == '\t' ? "\\t"
                      : byte == '"'  ? "\\\""
                      : byte == '\\' ? "\\\\"
                                     : nullptr;
  if (named != nullptr) {
    out += named;
  } else if (byte >= 0x20 && byte <= 0x7e) {
    out += static_cast<char>(byte);
  } else {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
  }
}

// The characters the readable form keeps escaped.
bool referenceHidden(std::uint32_t value) {
  const std::uint32_t ranges[][2] = {{0x00, 0x9f},     {0x200b, 0x200f}, {0x202a, 0x202e},
                                     {0x2060, 0x2064}, {0x2066, 0x2069}, {0xfeff, 0xfeff}};
  for (const auto& range : ranges) {
    if (value >= range[0] && value <= range[1]) return true;
  }
  return false;
}

void referenceReadable(const unsigned char* data, std::size_t size, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < size;) {
    std::uint32_t value = 0;
    const std::size_t length = quillnote_test::referenceUtf8(data + i, size - i, value);
    if (length > 1 && !referenceHidden(value)) {
      out.append(reinterpret_cast<const char*>(data + i), length);
      i += length;
    } else {
      referenceEscapedByte(data[i++], out);
    }
  }
}

// Runs the readable escaper on `text` in a buffer of exactly its room, behind a guard, and
// compares it with the reference. False (with a failure added, `what` saying which case) on a
// difference.
template <class Describe>
bool matchesReference(const std::vector<unsigned char>& text, std::vector<char>& room,
                      Describe what) {
  const std::size_t kGuard = 32;
  room.resize(kGuard + quillnote::detail::escapeRoom(text.size()));
  std::fill(room.begin(), room.begin() + kGuard, '#');
  char* const out = room.data() + kGuard;
  char* const end =
      quillnote::detail::escapeText<TextForm::Readable>(out, text.data(), text.size());
  static std::string expected;
  referenceReadable(text.data(), text.size(), expected);
  if (expected.compare(0, expected.size(), out, static_cast<std::size_t>(end - out)) != 0) {
    ADD_FAILURE() << what() << ": \"" << std::string(out, end) << "\", expected \"" << expected
                  << '"';
    return false;
  }
  if (std::string(room.data(), kGuard) != std::string(kGuard, '#')) {
    ADD_FAILURE() << what() << ": wrote before out";
    return false;
  }
  return true;
}

// Every byte value at every position of every length up to five blocks, alone, after an
// escape and after a shown character earlier in the text (so the overlapping last block
// follows each kind of output).
TEST(ReadableForm, EscaperMatchesThePlainOneForEveryByteAtEveryPosition) {
  std::vector<char> room;
  const struct {
    std::vector<unsigned char> bytes;
    bool atStart;  // else in the middle
  } earlierKinds[] = {{{}, true}, {{'\n'}, false}, {{0xc3, 0xa9}, true}};
  for (std::size_t length = 0; length <= 80; ++length) {
    for (const auto& kind : earlierKinds) {
      const std::vector<unsigned char>& earlierBytes = kind.bytes;
      const std::size_t earlier = kind.atStart ? 0 : length / 2;
      if (earlier + earlierBytes.size() > length) continue;
      std::vector<unsigned char> text(length, 'a');
      std::copy(earlierBytes.begin(), earlierBytes.end(), text.begin() + earlier);
      for (std::size_t position = 0; position < length; ++position) {
        if (!earlierBytes.empty() && position >= earlier &&
            position < earlier + earlierBytes.size())
          continue;
        const unsigned char kept = text[position];
        for (int value = 0; value < 256; ++value) {
          text[position] = static_cast<unsigned char>(value);
          if (!matchesReference(text, room, [&] {
                return "byte " + std::to_string(value) + " at " + std::to_string(position) +
                       " of " + std::to_string(length);
              }))
            return;
        }
        text[position] = kept;
      }
    }
  }
}

// Sequences of every length, shown and hidden, well-formed and not, at every position of every
// length up to five blocks (so each one straddles every block boundary and every end), alone
// and twice in a row.
TEST(ReadableForm, EscaperMatchesThePlainOneForEveryCharacterLengthAtEveryPosition) {
  const std::vector<std::vector<unsigned char>> sequences = {
      {0xc2, 0xa0},              // U+00A0, the first shown two-byte character
      {0xc3, 0xa9},              // é
      {0xdf, 0xbf},              // U+07FF
      {0xc2, 0x85},              // U+0085, a C1 control
      {0xc2, 0x9f},              // U+009F
      {0xc1, 0xbf},              // overlong
      {0xc2},                    // cut short
      {0xc2, 0x41},              // not followed by a continuation byte
      {0x80},                    // a stray continuation byte
      {0xe0, 0xa0, 0x80},        // U+0800
      {0xe2, 0x82, 0xac},        // €
      {0xe0, 0x9f, 0xbf},        // overlong
      {0xed, 0xa0, 0x80},        // a surrogate
      {0xed, 0x9f, 0xbf},        // U+D7FF
      {0xee, 0x80, 0x80},        // U+E000
      {0xe2, 0x80, 0x8b},        // U+200B, zero-width space
      {0xe2, 0x80, 0x8f},        // U+200F
      {0xe2, 0x80, 0x8a},        // U+200A, a shown space
      {0xe2, 0x80, 0x90},        // U+2010
      {0xe2, 0x80, 0xaa},        // U+202A
      {0xe2, 0x80, 0xae},        // U+202E, right-to-left override
      {0xe2, 0x80, 0xaf},        // U+202F
      {0xe2, 0x81, 0xa0},        // U+2060
      {0xe2, 0x81, 0xa4},        // U+2064
      {0xe2, 0x81, 0xa5},        // U+2065
      {0xe2, 0x81, 0xa6},        // U+2066
      {0xe2, 0x81, 0xa9},        // U+2069
      {0xe2, 0x81, 0xaa},        // U+206A
      {0xef, 0xbb, 0xbf},        // U+FEFF, the byte order mark
      {0xef, 0xbf, 0xbf},        // U+FFFF
      {0xe2, 0x82},              // cut short
      {0xf0, 0x90, 0x80, 0x80},  // U+10000
      {0xf0, 0x9f, 0x98, 0x80},  // 😀
      {0xf4, 0x8f, 0xbf, 0xbf},  // U+10FFFF
      {0xf4, 0x90, 0x80, 0x80},  // above U+10FFFF
      {0xf0, 0x8f, 0xbf, 0xbf},  // overlong
      {0xf5, 0x80, 0x80, 0x80},  // no such lead
      {0xf0, 0x9f, 0x98},        // cut short
      {0xff},
  };
  std::vector<char> room;
  for (const auto& sequence : sequences) {
    for (int copies = 1; copies <= 2; ++copies) {
      std::vector<unsigned char> piece;
      for (int c = 0; c < copies; ++c) piece.insert(piece.end(), sequence.begin(), sequence.end());
      for (std::size_t length = piece.size(); length <= 80; ++length) {
        for (std::size_t position = 0; position + piece.size() <= length; ++position) {
          std::vector<unsigned char> text(length, 'a');
          std::copy(piece.begin(), piece.end(), text.begin() + position);
          if (!matchesReference(text, room, [&] {
                return "sequence of " + std::to_string(sequence.size()) + " from " +
                       std::to_string(int{sequence[0]}) + " x" + std::to_string(copies) + " at " +
                       std::to_string(position) + " of " + std::to_string(length);
              }))
            return;
        }
      }
    }
  }
}

std::string printed(const CommonMessageProperties& record, std::ostream& (*form)(std::ostream&)) {
  std::ostringstream out;
  if (form != nullptr) out << form;
  out << record;
  return out.str();
}

std::string userField(const std::string& line) {
  const std::string key = "userId=\"";
  const std::size_t start = line.find(key) + key.size();
  return line.substr(start, line.find("\", deliveryMode=") - start);
}

// The default is unchanged; readable and escaped switch a stream back and forth and touch no
// other stream; copyfmt carries the form; a message prints as its record does.
TEST(ReadableForm, ManipulatorsSetTheFormOfOneStream) {
  CommonMessageProperties record("target://t", "a.type", "", "Zoë \xe2\x80\xae\n\"x\"\xff");
  const std::string escapedUser = "Zo\\xc3\\xab \\xe2\\x80\\xae\\n\\\"x\\\"\\xff";
  const std::string readableUser = "Zoë \\xe2\\x80\\xae\\n\\\"x\\\"\\xff";
  EXPECT_EQ(userField(printed(record, nullptr)), escapedUser);
  EXPECT_EQ(userField(printed(record, quillnote::escaped)), escapedUser);
  EXPECT_EQ(userField(printed(record, quillnote::readable)), readableUser);

  std::ostringstream out, other;
  out << quillnote::readable << record << '|' << Quillnote(record) << '|';
  other << record;
  out << quillnote::escaped << record;
  const std::string line = out.str();
  const std::size_t first = line.find('|'), second = line.find('|', first + 1);
  EXPECT_EQ(userField(line.substr(0, first)), readableUser);
  EXPECT_EQ(userField(line.substr(first + 1, second - first - 1)), readableUser);
  EXPECT_EQ(line.compare(first + 1, 10, "Quillnote{"), 0);
  EXPECT_EQ(userField(line.substr(second + 1)), escapedUser);
  EXPECT_EQ(userField(other.str()), escapedUser);

  std::ostringstream set, copied;
  set << quillnote::readable;
  copied.copyfmt(set);
  copied << record;
  EXPECT_EQ(userField(copied.str()), readableUser);
}

// Texts longer than the printer's pieces, of two-, three- and four-byte characters after 0 to
// 3 ASCII bytes, so a piece boundary falls at every place inside a character: each comes out
// whole, as it is.
TEST(ReadableForm, LongTextsComeOutWholeAcrossThePrintersPieces) {
  const std::string characters[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  for (const std::string& character : characters) {
    for (std::size_t lead = 0; lead < 4; ++lead) {
      std::string text(lead, 'a');
      while (text.size() + character.size() <= 1000) text += character;
      SCOPED_TRACE(std::to_string(character.size()) + "-byte characters after " +
                   std::to_string(lead));
      CommonMessageProperties record("target://t", "a.type", "", text);
      record.setMessageType(text + "\x01");
      const std::string line = printed(record, quillnote::readable);
      EXPECT_EQ(userField(line), text);
      EXPECT_NE(line.find("messageType=\"" + text + "\\x01\""), std::string::npos);
    }
  }
}

// The whole line assembled from the reference escapers.
std::string referenceLine(const CommonMessageProperties& record, bool readable) {
  const auto quoted = [readable](const std::string& text) {
    std::string out;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    if (readable) {
      referenceReadable(data, text.size(), out);
    } else {
      for (std::size_t i = 0; i < text.size(); ++i) referenceEscapedByte(data[i], out);
    }
    return "\"" + out + "\"";
  };
  const boost::shared_ptr<Quillnote> related = record.getRelatedToMessage();
  return "CommonMessageProperties{messageId=" + quoted(record.getMessageId().getValue()) +
         ", messageType=" + quoted(record.getMessageType()) +
         ", priority=" + std::to_string(record.getPriority()) +
         ", replyTopic=" + quoted(record.getReplyTopic()) +
         ", targetTopic=" + quoted(record.getTargetTopic()) + ", relatedToMessage=" +
         (related ? quoted(related->getMessageId().getValue()) : std::string("none")) +
         ", sessionId=" + quoted(record.getSessionId().getValue()) +
         ", userId=" + quoted(record.getUserId()) +
         ", deliveryMode=" + std::to_string(record.getDeliveryMode()) + "}";
}

// The printer's buffer fills at every place of the line (a type of every length up to beyond
// the buffer, of plain bytes, escaped ones and two-byte characters), so each label, number and
// text in turn meets its end: the line is whole in both forms.
TEST(ReadableForm, LineIsWholeWhereverThePrintersBufferFills) {
  const std::string fills[] = {"a", "\x01", "\xc3\xa9"};
  const boost::shared_ptr<Quillnote> related =
      boost::make_shared<Quillnote>(CommonMessageProperties("target://r", "r"));
  for (const std::string& fill : fills) {
    for (std::size_t count = 0; count <= 700; ++count) {
      std::string type;
      for (std::size_t i = 0; i < count; i += fill.size()) type += fill;
      CommonMessageProperties record("target://t\x7f", type, "event://\xe2\x80\x8b", "Zoë");
      record.setPriority(count % 2 == 0 ? -2147483647 : 7);
      record.setDeliveryMode(
          static_cast<CommonMessageProperties::DeliveryMode>(count % 3 == 0 ? 1234567 : 0));
      if (count % 4 < 2) record.setRelatedToMessage(related);
      for (const bool readable : {false, true}) {
        const std::string line = printed(record, readable ? quillnote::readable : nullptr);
        if (line != referenceLine(record, readable)) {
          ADD_FAILURE() << count << " bytes of " << int{static_cast<unsigned char>(fill[0])}
                        << (readable ? ", readable" : ", escaped") << ": " << line;
          return;
        }
      }
    }
  }
}

}  // namespace
