// Binary content mode: the walk that gives every attribute out as a binding spells it, and the
// reader that takes headers back. Both read the bindings' table below and the model's builder,
// so the four bindings differ only in their row.
#include <quillnote/cloudevents.h>

#include <quillnote/fields.h>

#include <cstring>
#include <string>

#include "binding.h"
#include "fields/header_text.h"
#include "model.h"

namespace quillnote {
namespace cloudevents {
namespace detail {

namespace {
constexpr BindingRules kRules[] = {
    // Http: the content type is HTTP's own header.
    {"ce-", 3, true, true, "Content-Type", 12, false},
    // Nats: NATS headers have no content type of their own.
    {"ce-", 3, true, true, nullptr, 0, false},
    // Kafka
    {"ce_", 3, false, false, "content-type", 12, false},
    // Mqtt: the PUBLISH packet's Content Type property; mosquitto drops a client that sends a
    // control character.
    {"", 0, false, false, "", 0, true},
};
}  // namespace

const BindingRules& rulesOf(Binding binding) noexcept {
  const int n = static_cast<int>(binding);
  return kRules[n >= 0 && n <= 3 ? n : 0];
}

}  // namespace detail

namespace {

using detail::BindingRules;

// Room on the stack for the encoded form of a text of up to 255 bytes.
constexpr std::size_t kShortText = 255;

const unsigned char* bytes(const char* data) {
  return reinterpret_cast<const unsigned char*>(data);
}

constexpr int kBindings = 4;
constexpr int kNamed = static_cast<int>(Attribute::Data) + 1;
constexpr std::size_t kNameRoom = 8 + detail::kLongestName;

// Every binding's spelling of the attributes the model names, prefix included: made at compile
// time from the model's names and the bindings' rows, so that the walk copies no name per
// attribute.
struct PrefixedNames {
  char text[kBindings][kNamed][kNameRoom]{};
  std::size_t size[kBindings][kNamed]{};
  constexpr PrefixedNames() {
    for (int b = 0; b < kBindings; ++b) {
      const BindingRules& rules = detail::kRules[b];
      for (int a = 0; a < kNamed; ++a) {
        const detail::NameEntry& name = detail::kNames[a];
        for (std::size_t i = 0; i < rules.prefixSize; ++i) text[b][a][i] = rules.prefix[i];
        for (std::size_t i = 0; i < name.size; ++i) text[b][a][rules.prefixSize + i] = name.name[i];
        size[b][a] = rules.prefixSize + name.size;
      }
    }
  }
};
constexpr PrefixedNames kPrefixedNames{};

// The attributes whose values checkForWriting has held to bytes that percent-encoding leaves as
// they are (canonical identifiers, the Integers, the version, the time written): no byte of them
// is looked at again.
constexpr unsigned kPlainValues =
    1u << static_cast<int>(Attribute::SpecVersion) | 1u << static_cast<int>(Attribute::Id) |
    1u << static_cast<int>(Attribute::Time) | 1u << static_cast<int>(Attribute::Priority) |
    1u << static_cast<int>(Attribute::RelatedToMessage) |
    1u << static_cast<int>(Attribute::SessionId) | 1u << static_cast<int>(Attribute::DeliveryMode);

// One walk: the binding's rules, the caller's visit.
struct Walk {
  Binding binding;
  const BindingRules& rules;
  detail::AttributeVisit visit;
  void* visitor;

  // Gives out one attribute under the binding's name for it, the value in the binding's form.
  void give(Attribute attribute, const char* name, std::size_t nameSize, const char* value,
            std::size_t size) const {
    char built[kNameRoom];
    const char* prefixed = built;
    std::size_t prefixedSize;
    if (attribute == Attribute::Other) {
      std::memcpy(built, rules.prefix, rules.prefixSize);
      std::memcpy(built + rules.prefixSize, name, nameSize);
      prefixedSize = rules.prefixSize + nameSize;
    } else {
      const PrefixedNames& names = kPrefixedNames;
      const int b = static_cast<int>(binding);
      prefixed = names.text[b][static_cast<int>(attribute)];
      prefixedSize = names.size[b][static_cast<int>(attribute)];
    }
    const std::size_t plain =
        !rules.percentEncoded || ((kPlainValues >> static_cast<int>(attribute)) & 1u) != 0
            ? size
            : quillnote::detail::firstToEscape(bytes(value), size);
    if (plain == size) {
      visit(visitor, attribute, prefixed, prefixedSize, value, size);
      return;
    }
    if (size <= kShortText) {
      char buffer[quillnote::detail::encodeRoom(kShortText)];
      const char* const end =
          quillnote::detail::encodeHeaderText(bytes(value), size, buffer, plain);
      visit(visitor, attribute, prefixed, prefixedSize, buffer,
            static_cast<std::size_t>(end - buffer));
    } else {
      std::string buffer(quillnote::detail::encodeRoom(size), '\0');
      const char* const end =
          quillnote::detail::encodeHeaderText(bytes(value), size, &buffer[0], plain);
      visit(visitor, attribute, prefixed, prefixedSize, buffer.data(),
            static_cast<std::size_t>(end - buffer.data()));
    }
  }

  // walkEvent's callback: the content type where the binding has a place of its own for it,
  // every other attribute prefixed and in the binding's form.
  void operator()(Attribute attribute, const char* name, std::size_t nameSize, const char* value,
                  std::size_t size) const {
    if (attribute == Attribute::DataContentType && rules.contentType) {
      visit(visitor, attribute, rules.contentType, rules.contentTypeSize, value, size);
      // MQTT: the user property too, as the CloudEvents SDKs write it; the JavaScript SDK reads
      // the content type from there only, so an event without it would lose it there.
      if (rules.contentTypeSize == 0) give(attribute, name, nameSize, value, size);
    } else {
      give(attribute, name, nameSize, value, size);
    }
  }
};

// A header value in the percent-encoded form on the wire, as 3.1.3.2 reads it: a quoted value
// unquoted (backslash escapes included), then one round of percent-decoding. The result is in
// place when nothing needed decoding, else in `scratch`; `plain` says the value was printable
// ASCII without '"' and '%' as it came, so needed no decoding.
detail::Fault decodeWire(const char* value, std::size_t size, std::string& scratch,
                         const char*& out, std::size_t& outSize, bool& plain) {
  const auto control = [](unsigned char byte) {
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  };
  // What the header-safe form writes needs no decoding, and most values are that.
  plain = quillnote::detail::hasNothingToEscape(bytes(value), size);
  if (plain) {
    out = value;
    outSize = size;
    return detail::passed();
  }
  const char* text = value;
  std::size_t textSize = size;
  bool escaped = false;
  if (size > 0 && value[0] == '"') {
    scratch.clear();
    bool closed = false;
    for (std::size_t i = 1; i < size; ++i) {
      const unsigned char byte = bytes(value)[i];
      if (byte == '"') {
        if (i != size - 1) return detail::faultAt(value, size, i);
        closed = true;
      } else if (byte == '\\') {
        if (i + 1 >= size - 1) return detail::faultAt(value, size, i);
        scratch += value[++i];
      } else if (control(byte)) {
        return detail::faultAt(value, size, i);
      } else {
        scratch += static_cast<char>(byte);
      }
    }
    if (!closed) return detail::faultAt(value, size, 0);
    text = scratch.data();
    textSize = scratch.size();
  }
  for (std::size_t i = 0; i < textSize; ++i) {
    const unsigned char byte = bytes(text)[i];
    if (byte == '%') {
      if (textSize - i < 3 || quillnote::detail::hexValue(bytes(text)[i + 1]) < 0 ||
          quillnote::detail::hexValue(bytes(text)[i + 2]) < 0)
        return detail::faultAt(text, textSize, i);
      escaped = true;
      i += 2;
    } else if (control(byte)) {
      return detail::faultAt(text, textSize, i);
    }
  }
  if (escaped) {
    // Decoding never lengthens a text, so it runs in place when the text is the scratch itself.
    if (text != scratch.data()) scratch.assign(text, textSize);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < scratch.size(); ++i, ++kept) {
      if (scratch[i] == '%') {
        scratch[kept] =
            static_cast<char>(quillnote::detail::hexValue(bytes(scratch.data())[i + 1]) * 16 +
                              quillnote::detail::hexValue(bytes(scratch.data())[i + 2]));
        i += 2;
      } else {
        scratch[kept] = scratch[i];
      }
    }
    scratch.resize(kept);
    text = scratch.data();
    textSize = kept;
  }
  out = text;
  outSize = textSize;
  return detail::passed();
}

bool equalFolded(const char* data, std::size_t size, const char* lower, std::size_t lowerSize) {
  if (size != lowerSize) return false;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char byte = bytes(data)[i];
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
    unsigned char wanted = bytes(lower)[i];
    if (wanted >= 'A' && wanted <= 'Z') wanted = static_cast<unsigned char>(wanted - 'A' + 'a');
    if (byte != wanted) return false;
  }
  return true;
}

}  // namespace

Result detail::visitAttributes(const CommonMessageProperties& record, const EventContext& context,
                               Binding binding, AttributeVisit visit, void* visitor) {
  const BindingRules& rules = rulesOf(binding);
  Result checked = checkForWriting(record, context, rules.refusesControls, false);
  if (!checked.ok()) return checked;
  if (binding == Binding::Http) {
    // HTTP's own Content-Type header is not percent-encoded: printable ASCII, inner spaces only.
    const std::string& type = context.dataContentType;
    for (std::size_t i = 0; i < type.size(); ++i) {
      const auto byte = static_cast<unsigned char>(type[i]);
      const bool edge = (i == 0 || i + 1 == type.size()) && byte == ' ';
      if (byte < 0x20 || byte > 0x7e || edge)
        return refusal(Attribute::DataContentType, Problem::NotCarried, i, byte);
    }
  }
  // A number that is no binding reads as the first row, as rulesOf reads it.
  const int row = static_cast<int>(binding) >= 0 && static_cast<int>(binding) < kBindings
                      ? static_cast<int>(binding)
                      : 0;
  detail::walkEvent(record, context, Walk{static_cast<Binding>(row), rules, visit, visitor});
  return {};
}

struct BinaryReader::State {
  Binding binding;
  ValueForm form;
  detail::EventBuilder builder;
  std::string scratch;  // a decoded value; kept, so that its block serves the next ones
  std::string name;     // a lower-cased name too long for the stack
};

BinaryReader::BinaryReader(Binding binding, ValueForm form)
    : state_(new State{binding, form, {}, {}, {}}) {}

BinaryReader::~BinaryReader() = default;

namespace {

// Refuses as Repeated a content type given in two places unless both are the same.
Result takeContentType(detail::EventBuilder& builder, const char* header, std::size_t headerSize,
                       const char* value, std::size_t size) {
  Result result;
  if (builder.given(Attribute::DataContentType, nullptr, 0)) {
    const std::string& known = builder.dataContentType();
    if (known.size() == size && std::memcmp(known.data(), value, size) == 0) return result;
    result = detail::refusal(Attribute::DataContentType, Problem::Repeated);
  } else {
    result = builder.take(Attribute::DataContentType, nullptr, 0, value, size);
  }
  if (!result.ok()) {
    detail::keepHeader(result, header, headerSize);
    builder.refuse(result);
  }
  return result;
}

}  // namespace

Result BinaryReader::add(const char* name, std::size_t nameSize, const char* value,
                         std::size_t valueSize) {
  State& state = *state_;
  if (nameSize == 0) name = "";
  if (valueSize == 0) value = "";
  const BindingRules& rules = detail::rulesOf(state.binding);
  if (rules.contentType && rules.contentTypeSize > 0 &&
      equalFolded(name, nameSize, rules.contentType, rules.contentTypeSize))
    return takeContentType(state.builder, name, nameSize, value, valueSize);
  if (nameSize < rules.prefixSize ||
      (rules.foldsCase ? !equalFolded(name, rules.prefixSize, rules.prefix, rules.prefixSize)
                       : std::memcmp(name, rules.prefix, rules.prefixSize) != 0))
    return {};  // a header of the transport's own, or of the application
  const char* attributeText = name + rules.prefixSize;
  const std::size_t attributeSize = nameSize - rules.prefixSize;
  // The attributes of the table are matched in place, in any case where the binding folds it;
  // only another name is lowered (into a copy) and checked byte by byte.
  Attribute attribute = detail::tableAttribute(attributeText, attributeSize, rules.foldsCase);
  char lowered[64];
  if (attribute == Attribute::None || attribute == Attribute::Data) {
    if (rules.foldsCase) {
      char* target = lowered;
      if (attributeSize > sizeof lowered) {
        state.name.resize(attributeSize);
        target = &state.name[0];
      }
      for (std::size_t i = 0; i < attributeSize; ++i) {
        const char byte = attributeText[i];
        target[i] = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
      }
      attributeText = target;
    }
    attribute = detail::attributeFromName(attributeText, attributeSize);
  }
  Result result;
  if (attribute == Attribute::None) {
    result = detail::refusal(Attribute::Other, Problem::BadName);
  } else if (attribute != Attribute::DataContentType &&
             state.builder.given(attribute, attributeText, attributeSize)) {
    result = detail::refusal(attribute, Problem::Repeated);
  } else {
    const char* decoded = value;
    std::size_t decodedSize = valueSize;
    bool plain = false;  // printable ASCII throughout: valid UTF-8 without a look
    if (rules.percentEncoded && state.form == ValueForm::Wire) {
      const detail::Fault fault =
          decodeWire(value, valueSize, state.scratch, decoded, decodedSize, plain);
      if (!fault.ok)
        result = detail::refusal(attribute, Problem::BadEncoding, fault.offset, fault.byte);
    }
    // The attribute may come beside the binding's own content type when both say the same.
    if (result.ok() && attribute == Attribute::DataContentType)
      return takeContentType(state.builder, name, nameSize, decoded, decodedSize);
    if (result.ok())
      result =
          state.builder.take(attribute, attributeText, attributeSize, decoded, decodedSize, plain);
  }
  if (!result.ok()) {
    detail::keepHeader(result, name, nameSize);
    state.builder.refuse(result);
  }
  return result;
}

Result BinaryReader::addContentType(const char* value, std::size_t size) {
  if (size == 0) value = "";
  static const char kProperty[] = "Content Type";
  return takeContentType(state_->builder, kProperty, sizeof kProperty - 1, value, size);
}

Result BinaryReader::finish(CommonMessageProperties& record, EventContext& context) noexcept {
  return state_->builder.finish(record, context);
}

}  // namespace cloudevents
}  // namespace quillnote
