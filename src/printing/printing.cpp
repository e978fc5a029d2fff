#include <quillnote/printing.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <ostream>
#include <utility>

#include "internal/access.h"
#include "internal/decimal.h"
#include "internal/field_table.h"
#include "printing/line_writer.h"

namespace quillnote {
namespace detail {
namespace {

// The stream word (std::ios_base::iword) that holds a stream's form, taken from the standard
// library on the first use of readable: -1 until then. Constant-initialised, so the library
// keeps no static constructor.
std::atomic<int> formIndex{-1};

int formIndexForSetting() {
  return sharedIndex(formIndex, [] { return std::ios_base::xalloc(); });
}

}  // namespace

TextForm textForm(std::ostream& out) {
  const int index = formIndex.load(std::memory_order_acquire);
  if (index < 0) return TextForm::Escaped;
  return out.iword(index) != 0 ? TextForm::Readable : TextForm::Escaped;
}

void LineWriter::longNumber(std::int64_t value) {
  char digits[kDecimalRoom];
  char* const end = digits + sizeof digits;
  const char* const begin = writeDecimal(value, end);
  raw(begin, static_cast<std::size_t>(end - begin));
}

// The labels of a line, made from the field table when the library is compiled: label I is the
// closing quote of field I-1's text (if it is quoted), ", ", field I's key, '=' and the opening
// quote of its text (if it is quoted); label kFieldCount closes the last. One copy per field, as
// if the labels had been written out by hand.
struct Label {
  char text[40];
  std::size_t size;
};

constexpr bool quoted(FieldKind kind) {
  return kind == FieldKind::Identifier || kind == FieldKind::Text;
}

constexpr Label makeLabel(std::size_t index) {
  Label label{};
  const auto add = [&label](char c) { label.text[label.size++] = c; };
  if (index > 0 && quoted(kFieldTable[index - 1].kind)) add('"');
  if (index == kFieldCount) return label;
  if (index > 0) {
    add(',');
    add(' ');
  }
  for (std::size_t i = 0; i < kFieldTable[index].keySize; ++i) add(kFieldTable[index].key[i]);
  add('=');
  if (quoted(kFieldTable[index].kind)) add('"');
  return label;
}

template <std::size_t... I>
constexpr std::array<Label, kFieldCount + 1> makeLabels(std::index_sequence<I...>) {
  return {{makeLabel(I)...}};
}

constexpr std::array<Label, kFieldCount + 1> kLabels =
    makeLabels(std::make_index_sequence<kFieldCount + 1>());

// Copied from the table itself (a constexpr copy here would be built on the stack each time).
template <std::size_t I>
void writeLabel(LineWriter& line) {
  constexpr std::size_t size = kLabels[I].size;
  static_assert(size < sizeof kLabels[I].text, "a label fits its array");
  line.label(kLabels[I].text, size);
}

template <TextForm kForm, std::size_t I>
void writeField(LineWriter& line, const CommonMessageProperties& record) {
  constexpr FieldEntry entry = kFieldTable[I];
  writeLabel<I>(line);
  if constexpr (entry.kind == FieldKind::Number) {
    line.number(numberOf(record, entry.field));
  } else if constexpr (entry.kind == FieldKind::Link) {
    const boost::shared_ptr<Quillnote>& related = Access::related(record);
    if (related) {
      line.label("\"");
      line.text<kForm>(related->getRecord().getMessageId().getValue());
      line.label("\"");
    } else {
      line.label("none");
    }
  } else {
    line.text<kForm>(textOf(record, entry.field));
  }
}

template <TextForm kForm, std::size_t... I>
void writeFields(LineWriter& line, const CommonMessageProperties& record,
                 std::index_sequence<I...>) {
  (writeField<kForm, I>(line, record), ...);
  writeLabel<kFieldCount>(line);
}

// Both forms, each with its own escaper inlined; the form is read once per line.
void writeFields(LineWriter& line, const CommonMessageProperties& record, TextForm form) {
  if (form == TextForm::Escaped) {
    writeFields<TextForm::Escaped>(line, record, std::make_index_sequence<kFieldCount>());
  } else {
    writeFields<TextForm::Readable>(line, record, std::make_index_sequence<kFieldCount>());
  }
}

}  // namespace detail
}  // namespace quillnote

// The width is consumed as every standard inserter consumes it, so it cannot pad whatever is
// written next; a line is not padded to it.
std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record) {
  out.width(0);  // the record
  quillnote::detail::LineWriter line(out);
  line.label("CommonMessageProperties{");
  quillnote::detail::writeFields(line, record, quillnote::detail::textForm(out));
  line.label("}");
  line.finish();
  return out;
}

// The width is consumed, as by the record's printer.
std::ostream& operator<<(std::ostream& out, const Quillnote& message) {
  out.width(0);  // the message
  quillnote::detail::LineWriter line(out);
  line.label("Quillnote{");
  quillnote::detail::writeFields(line, message.getRecord(), quillnote::detail::textForm(out));
  if (quillnote::detail::Access::hasPayload(message)) {
    line.label(", payload=present}");
  } else {
    line.label(", payload=absent}");
  }
  line.finish();
  return out;
}

std::ostream& quillnote::readable(std::ostream& out) {
  out.iword(detail::formIndexForSetting()) = 1;
  return out;
}

std::ostream& quillnote::escaped(std::ostream& out) {
  const int index = detail::formIndex.load(std::memory_order_acquire);
  if (index >= 0) out.iword(index) = 0;  // a stream never set is escaped already
  return out;
}
