// The header-safe codec beside its floors: the one-pass encoder and decoder (fields/header_text.h)
// against a plain table-driven encoder and decoder of the same rule, on texts of 16 B to 10 KB
// with 0%, 5% and 50% of their bytes to escape; the nothing-to-escape check against a memcpy of
// the same bytes; validateStrict against validate on a typical record. Every case rotates over
// distinct inputs, at least eight and 16 KiB in all, so that the branch predictor cannot learn
// them (eight texts of 16 bytes are 128 branches, which it learns) while they stay in the
// caches. The argument is size * 100 + share.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fields/header_text.h"
#include "support.h"

namespace {

namespace qb = quillnote::bench;
namespace detail = quillnote::detail;

// The loops index with k++ % kInputs, so typicalRecords has to return exactly this many.
constexpr std::size_t kInputs = 8;  // distinct records the validation cases rotate over

// How many distinct texts of `size` bytes a codec case rotates over.
std::size_t textsFor(std::size_t size) { return size >= 2048 ? 8 : 16384 / size; }

// Texts of `size` bytes with `share` percent (on average) to escape, from a fixed generator: the
// plain bytes are letters, digits and punctuation, the others spaces, controls and high bytes.
std::vector<std::string> textsOf(std::size_t size, unsigned share) {
  std::vector<std::string> texts;
  // The seed depends on size and share alone, so a codec and its floor get identical texts in
  // every run. It must not be 0, where the xorshift below would stay for ever; an odd factor times
  // a small non-zero number cannot give 0 modulo 2^64.
  std::uint64_t state = 0x9e3779b97f4a7c15ull * (size + share + 1);
  // One xorshift step: three shifts folded into the state, which is also the value returned.
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // None of these needs escaping: the quote and the percent sign are left out on purpose of the
  // rule in EncodeTable. The terminator would need it, hence sizeof plain - 1 below.
  const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_/:~";
  // Each of these is in EncodeTable's escape set: below 0x21, above 0x7e, or one of the two
  // special characters. There is no terminator in this array, so its whole size is used.
  const unsigned char escaped[] = {' ', '%', '"', '\n', 0x00, 0x7f, 0xc3, 0xa9, 0xff};
  // 1024 texts at 16 bytes, 64 at 256 bytes, and 8 from 2048 bytes on.
  for (std::size_t k = 0; k < textsFor(size); ++k) {
    std::string text(size, 'a');
    for (char& c : text) {
      // One draw serves twice: its remainder by 100 decides the kind of byte, its bits from the
      // ninth up pick which. With a share of 5 the remainders 0 to 4 escape; with 0 none does, so
      // the text is plain throughout.
      const std::uint64_t r = next();
      c = r % 100 < share ? static_cast<char>(escaped[(r >> 8) % sizeof escaped])
                          : plain[(r >> 8) % (sizeof plain - 1)];
    }
    texts.push_back(text);
  }
  return texts;
}

// Undoes size * 100 + share: 25605 gives 256 here and 5 in shareOf. The share therefore has to
// stay below 100, or it would carry into the size.
std::size_t sizeOf(std::int64_t arg) { return static_cast<std::size_t>(arg / 100); }
unsigned shareOf(std::int64_t arg) { return static_cast<unsigned>(arg % 100); }

// ---- The floors: one table lookup per byte.

struct EncodeTable {
  // Indexed by the byte's value; true where the encoder writes three characters instead of one.
  bool escape[256]{};
  EncodeTable() {
    // What stays as it is: 0x21 to 0x7e without the quote and the percent sign, 92 byte values.
    for (int b = 0; b < 256; ++b) escape[b] = b < 0x21 || b > 0x7e || b == '"' || b == '%';
  }
};
// Filled by a constructor before main, so no benchmark pays for it.
const EncodeTable kEncode;

// Writes from `out` on and returns the end of what it wrote, with no terminator. The caller
// provides the room, up to three characters for each byte of input; an empty input returns `out`
// itself.
__attribute__((noinline)) char* tableEncode(const unsigned char* data, std::size_t size,
                                            char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char b = data[i];
    if (!kEncode.escape[b]) {
      *out++ = static_cast<char>(b);
    } else {
      // A percent sign and two upper-case digits, high half first: 0xc3 gives 12 and 3, written
      // %C3.
      out[0] = '%';
      out[1] = kHex[b >> 4];
      out[2] = kHex[b & 15];
      out += 3;
    }
  }
  return out;
}

// What each byte of a form is to the decoder: 0 raw, 1 an escape's '%', 2 refused; and each
// byte's value as a hexadecimal digit, or -1.
struct DecodeTable {
  // The percent sign has to be tested first, as it also lies in the printable range that counts as
  // raw. A raw quote is kind 0 too: the decoder takes it although the encoder never writes one.
  unsigned char kind[256]{};
  signed char hex[256]{};
  DecodeTable() {
    for (int b = 0; b < 256; ++b) {
      kind[b] = b == '%' ? 1 : (b < 0x21 || b > 0x7e) ? 2 : 0;
      // Digits of either case are accepted: 'c' and 'C' both give 12. The type is signed so that
      // -1 can mark the rest.
      hex[b] = static_cast<signed char>(b >= '0' && b <= '9'   ? b - '0'
                                        : b >= 'a' && b <= 'f' ? b - 'a' + 10
                                        : b >= 'A' && b <= 'F' ? b - 'A' + 10
                                                               : -1);
    }
  }
};
const DecodeTable kDecode;

// The decoded length, or -1 at the first fault.
__attribute__((noinline)) std::ptrdiff_t tableDecode(const unsigned char* data, std::size_t size,
                                                     char* out) {
  // Kept so that the length can be taken as a difference at the end. A form never decodes to more
  // bytes than it has, so room for the form's size is enough.
  char* const start = out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char b = data[i];
    const unsigned kind = kDecode.kind[b];
    // An escape needs three bytes left, which is tested before the two after it are read. The two
    // digit values are then joined with |, which is negative as soon as either is -1, so one
    // comparison covers both: 12 | 3 = 15 passes, -1 | 3 = -1 does not. %C3 becomes 12 << 4 | 3 =
    // 195.
    if (kind == 0) {
      *out++ = static_cast<char>(b);
    } else if (kind == 1 && size - i >= 3 &&
               (kDecode.hex[data[i + 1]] | kDecode.hex[data[i + 2]]) >= 0) {
      *out++ = static_cast<char>(kDecode.hex[data[i + 1]] << 4 | kDecode.hex[data[i + 2]]);
      // The two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      // A refused byte, an escape cut short by the end, or one with a bad digit. What was decoded
      // before it stays in `out`, with no length reported.
      return -1;
    }
  }
  // 0 for an empty form, which is why a fault needs a negative value.
  return out - start;
}

// Today's, out of line as the floors are.
__attribute__((noinline)) char* quillnoteEncode(const unsigned char* data, std::size_t size,
                                                char* out) {
  // As the header-safe walk encodes: the scan for the first byte to escape, then the rest.
  return detail::encodeHeaderText(data, size, out, detail::firstToEscape(data, size));
}

// Turns the library's result into the floor's convention, a length or -1, so that decodeCase can
// drive and compare both.
__attribute__((noinline)) std::ptrdiff_t quillnoteDecode(const unsigned char* data,
                                                         std::size_t size, char* out) {
  const detail::HeaderTextRead read = detail::readHeaderText(data, size, out);
  return read.ok ? static_cast<std::ptrdiff_t>(read.decodedSize) : -1;
}

__attribute__((noinline)) bool quillnoteNothingToEscape(const unsigned char* data,
                                                        std::size_t size) {
  return detail::hasNothingToEscape(data, size);  // the walk's test: the first byte to escape
}

// The bytes as unsigned values, so that one above 0x7f indexes a table at 128 to 255 and not below
// its start.
const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Times either encoder over the same texts, then checks it against the table encoder. Texts and
// buffer are made before the loop, so only the rotation and the encoding are timed.
template <class State, class Encode>
void encodeCase(State& state, Encode encode) {
  const std::vector<std::string> texts = textsOf(sizeOf(state.range(0)), shareOf(state.range(0)));
  // All texts of a case have the same size, so one buffer with room for the longest form serves
  // them all.
  std::vector<char> out(detail::encodeRoom(sizeOf(state.range(0))));
  std::size_t k = 0;
  for ([[maybe_unused]] auto _ : state) {
    // The step to the next text costs a remainder on both sides of a comparison alike.
    const std::string& text = texts[k++ % texts.size()];
    char* end = encode(bytes(text), text.size(), out.data());
    benchmark::DoNotOptimize(end);
  }
  // Outside the timing. The expected form is copied into a string of its own first, because the
  // encoder under test then writes into the same buffer.
  for (const std::string& text : texts) {
    const std::string expected(out.data(), tableEncode(bytes(text), text.size(), out.data()));
    if (std::string(out.data(), encode(bytes(text), text.size(), out.data())) != expected)
      state.SkipWithError("the encoders differ");
  }
}

// As encodeCase, for the decoders: the table encoder prepares the forms, so both decoders read the
// same valid input whichever is timed.
template <class State, class Decode>
void decodeCase(State& state, Decode decode) {
  std::vector<std::string> forms;
  // Holds one form at a time; forms keeps a copy of each, which leaves this buffer free for the
  // check at the end.
  std::vector<char> buffer(detail::encodeRoom(sizeOf(state.range(0))));
  for (const std::string& text : textsOf(sizeOf(state.range(0)), shareOf(state.range(0))))
    forms.emplace_back(buffer.data(), tableEncode(bytes(text), text.size(), buffer.data()));
  // Sized from the buffer and not from a form: no form is longer than the buffer, so the room
  // suffices for each.
  std::vector<char> out(detail::decodeRoom(buffer.size()));
  std::size_t k = 0;
  for ([[maybe_unused]] auto _ : state) {
    // Forms differ in length where there is something to escape: a text of 16 bytes with 8 escapes
    // takes 16 + 2 * 8 = 32.
    const std::string& form = forms[k++ % forms.size()];
    std::ptrdiff_t size = decode(bytes(form), form.size(), out.data());
    benchmark::DoNotOptimize(size);
  }
  // Compares the lengths the two return, -1 included. They write to separate buffers, and both
  // read forms that own their bytes.
  for (const std::string& form : forms) {
    if (decode(bytes(form), form.size(), out.data()) !=
        tableDecode(bytes(form), form.size(), buffer.data()))
      state.SkipWithError("the decoders differ");
  }
}

// These four only bind a function to a driver, giving each pair a name of its own to register
// below.
template <class State>
void BM_EncodeQuillnote(State& state) {
  encodeCase(state, quillnoteEncode);
}
template <class State>
void BM_EncodeTable(State& state) {
  encodeCase(state, tableEncode);
}
template <class State>
void BM_DecodeQuillnote(State& state) {
  decodeCase(state, quillnoteDecode);
}
template <class State>
void BM_DecodeTable(State& state) {
  decodeCase(state, tableDecode);
}

// Nothing to escape: the check against copying the same bytes.
template <class State>
void BM_NothingToEscapeQuillnote(State& state) {
  // With a share of 0 no byte stops the check early, so it has to go through the whole text, as
  // the memcpy does.
  const std::vector<std::string> texts = textsOf(sizeOf(state.range(0)), 0);
  std::size_t k = 0;
  for ([[maybe_unused]] auto _ : state) {
    const std::string& text = texts[k++ % texts.size()];
    bool plain = quillnoteNothingToEscape(bytes(text), text.size());
    benchmark::DoNotOptimize(plain);
  }
}
template <class State>
void BM_NothingToEscapeMemcpy(State& state) {
  const std::vector<std::string> texts = textsOf(sizeOf(state.range(0)), 0);
  // One text's size is enough: each copy overwrites the one before.
  std::vector<char> out(sizeOf(state.range(0)));
  std::size_t k = 0;
  for ([[maybe_unused]] auto _ : state) {
    const std::string& text = texts[k++ % texts.size()];
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler assume the copied bytes are read; with only the pointer exposed, it could
    // drop a copy nobody looks at.
    benchmark::ClobberMemory();
  }
}

// A typical record (generated identifiers, short texts, a related message), eight of them with
// distinct texts.
std::vector<CommonMessageProperties> typicalRecords() {
  std::vector<CommonMessageProperties> records;
  // One message shared by all the records; each holds a reference to it, so it outlives this
  // function with them.
  const boost::shared_ptr<Quillnote> related =
      boost::make_shared<Quillnote>(CommonMessageProperties());
  for (std::size_t k = 0; k < kInputs; ++k) {
    // Gives "0", "7919", "15838" and so on up to "55433", so the texts differ in length as well as
    // in content.
    const std::string n = std::to_string(k * 7919);
    // This constructor takes the four texts without identifiers, in the order target topic,
    // message type, reply topic, user.
    CommonMessageProperties record("target://orders." + n + ".created", "order.created." + n,
                                   "event://replies/" + n, "user." + n + "@example.org");
    record.setRelatedToMessage(related);
    records.push_back(record);
  }
  return records;
}

// Paired with BM_Validate below, which runs the same loop over records built the same way, so the
// difference in time is what the strict rules add.
template <class State>
void BM_ValidateStrict(State& state) {
  const std::vector<CommonMessageProperties> records = typicalRecords();
  std::size_t k = 0;
  for ([[maybe_unused]] auto _ : state) {
    quillnote::ValidationResult result = quillnote::validateStrict(records[k++ % kInputs]);
    benchmark::DoNotOptimize(result);
  }
  // A refused record could end the validation early and make the time look good, so each is
  // confirmed to pass, after the timing.
  for (const CommonMessageProperties& record : records)
    if (!quillnote::validateStrict(record).ok()) state.SkipWithError("a record is refused");
}
template <class State>
void BM_Validate(State& state) {
  // Built once before the loop: making the records, with their texts and identifiers, is no part
  // of what is measured.
  const std::vector<CommonMessageProperties> records = typicalRecords();
  std::size_t k = 0;
  for ([[maybe_unused]] auto _ : state) {
    quillnote::ValidationResult result = quillnote::validate(records[k++ % kInputs]);
    benchmark::DoNotOptimize(result);
  }
}

}  // namespace

// In each case the second argument names the comparison and the third the side, so the two sides
// of a pair must carry the same second text.
QN_CASE(BM_ValidateStrict, "Strict validation, typical record", "quillnote");
QN_CASE(BM_Validate, "Strict validation, typical record", "validate");
// The last argument reaches the case as state.range(0): 1600 is 16 bytes with 0% to escape. The
// size and share in the title are typed by hand, so a change to one needs the same change to the
// other.
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 16 B, 0%", "quillnote", 1600);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 16 B, 0%", "floor: table encoder", 1600);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 16 B, 5%", "quillnote", 1605);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 16 B, 5%", "floor: table encoder", 1605);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 16 B, 50%", "quillnote", 1650);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 16 B, 50%", "floor: table encoder", 1650);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 64 B, 0%", "quillnote", 6400);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 64 B, 0%", "floor: table encoder", 6400);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 64 B, 5%", "quillnote", 6405);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 64 B, 5%", "floor: table encoder", 6405);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 64 B, 50%", "quillnote", 6450);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 64 B, 50%", "floor: table encoder", 6450);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 256 B, 0%", "quillnote", 25600);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 256 B, 0%", "floor: table encoder", 25600);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 256 B, 5%", "quillnote", 25605);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 256 B, 5%", "floor: table encoder", 25605);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 256 B, 50%", "quillnote", 25650);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 256 B, 50%", "floor: table encoder", 25650);
// 102400 stands for 1024 bytes at 0%, not for 102400 bytes; 16 such texts make up the 16 KiB of
// input.
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 1024 B, 0%", "quillnote", 102400);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 1024 B, 0%", "floor: table encoder", 102400);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 1024 B, 5%", "quillnote", 102405);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 1024 B, 5%", "floor: table encoder", 102405);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 1024 B, 50%", "quillnote", 102450);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 1024 B, 50%", "floor: table encoder", 102450);
// From here on the number of texts is 8, some 80 KB of input in all.
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 10240 B, 0%", "quillnote", 1024000);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 10240 B, 0%", "floor: table encoder", 1024000);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 10240 B, 5%", "quillnote", 1024005);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 10240 B, 5%", "floor: table encoder", 1024005);
QN_CASE_ARG(BM_EncodeQuillnote, "Header-safe encode 10240 B, 50%", "quillnote", 1024050);
QN_CASE_ARG(BM_EncodeTable, "Header-safe encode 10240 B, 50%", "floor: table encoder", 1024050);
// For the decoders the size is that of the text before encoding. The form they read is longer by
// two bytes for each escape: at 10240 B and 50% it is about 20480 bytes.
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 16 B, 0%", "quillnote", 1600);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 16 B, 0%", "floor: table decoder", 1600);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 16 B, 5%", "quillnote", 1605);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 16 B, 5%", "floor: table decoder", 1605);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 16 B, 50%", "quillnote", 1650);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 16 B, 50%", "floor: table decoder", 1650);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 64 B, 0%", "quillnote", 6400);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 64 B, 0%", "floor: table decoder", 6400);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 64 B, 5%", "quillnote", 6405);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 64 B, 5%", "floor: table decoder", 6405);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 64 B, 50%", "quillnote", 6450);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 64 B, 50%", "floor: table decoder", 6450);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 256 B, 0%", "quillnote", 25600);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 256 B, 0%", "floor: table decoder", 25600);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 256 B, 5%", "quillnote", 25605);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 256 B, 5%", "floor: table decoder", 25605);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 256 B, 50%", "quillnote", 25650);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 256 B, 50%", "floor: table decoder", 25650);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 1024 B, 0%", "quillnote", 102400);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 1024 B, 0%", "floor: table decoder", 102400);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 1024 B, 5%", "quillnote", 102405);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 1024 B, 5%", "floor: table decoder", 102405);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 1024 B, 50%", "quillnote", 102450);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 1024 B, 50%", "floor: table decoder", 102450);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 10240 B, 0%", "quillnote", 1024000);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 10240 B, 0%", "floor: table decoder", 1024000);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 10240 B, 5%", "quillnote", 1024005);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 10240 B, 5%", "floor: table decoder", 1024005);
QN_CASE_ARG(BM_DecodeQuillnote, "Header-safe decode 10240 B, 50%", "quillnote", 1024050);
QN_CASE_ARG(BM_DecodeTable, "Header-safe decode 10240 B, 50%", "floor: table decoder", 1024050);
// The share is 0 in all of these arguments; the two cases use only the size and ask for plain
// texts themselves.
QN_CASE_ARG(BM_NothingToEscapeQuillnote, "Nothing to escape 16 B", "quillnote", 1600);
QN_CASE_ARG(BM_NothingToEscapeMemcpy, "Nothing to escape 16 B", "floor: memcpy", 1600);
QN_CASE_ARG(BM_NothingToEscapeQuillnote, "Nothing to escape 64 B", "quillnote", 6400);
QN_CASE_ARG(BM_NothingToEscapeMemcpy, "Nothing to escape 64 B", "floor: memcpy", 6400);
QN_CASE_ARG(BM_NothingToEscapeQuillnote, "Nothing to escape 256 B", "quillnote", 25600);
QN_CASE_ARG(BM_NothingToEscapeMemcpy, "Nothing to escape 256 B", "floor: memcpy", 25600);
QN_CASE_ARG(BM_NothingToEscapeQuillnote, "Nothing to escape 1024 B", "quillnote", 102400);
QN_CASE_ARG(BM_NothingToEscapeMemcpy, "Nothing to escape 1024 B", "floor: memcpy", 102400);
QN_CASE_ARG(BM_NothingToEscapeQuillnote, "Nothing to escape 10240 B", "quillnote", 1024000);
QN_CASE_ARG(BM_NothingToEscapeMemcpy, "Nothing to escape 10240 B", "floor: memcpy", 1024000);
