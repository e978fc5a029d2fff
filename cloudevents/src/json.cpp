// The JSON event format (structured content mode), single and batched, with RapidJSON: writing
// walks the same attributes as binary mode (walkEvent), reading feeds the same builder as the
// binary reader, so the mapping has one owner.
#include <quillnote/cloudevents.h>

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "model.h"

namespace quillnote {
namespace cloudevents {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const char* data, std::size_t size) {
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned group = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    out += kBase64[group >> 18];
    out += kBase64[group >> 12 & 63];
    out += kBase64[group >> 6 & 63];
    out += kBase64[group & 63];
  }
  if (i < size) {
    const unsigned group = in[i] << 16 | (i + 1 < size ? in[i + 1] << 8 : 0);
    out += kBase64[group >> 18];
    out += kBase64[group >> 12 & 63];
    out += i + 1 < size ? kBase64[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

int base64Value(unsigned char byte) {
  const char* found = byte ? std::strchr(kBase64, byte) : nullptr;
  return found ? static_cast<int>(found - kBase64) : -1;
}

// RFC 4648 Base64 with its padding; the first byte that breaks it, else the bytes in `out`.
detail::Fault unbase64(const char* data, std::size_t size, std::string& out) {
  if (size % 4 != 0) return detail::faultAt(data, size, size - size % 4);
  out.clear();
  out.reserve(size / 4 * 3);
  for (std::size_t i = 0; i < size; i += 4) {
    int values[4];
    const bool last = i + 4 == size;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto byte = static_cast<unsigned char>(data[i + k]);
      values[k] = base64Value(byte);
      const bool padding = byte == '=' && last && k >= 2 && (k == 3 || data[i + 3] == '=');
      if (values[k] < 0 && !padding) return detail::faultAt(data, size, i + k);
    }
    const unsigned group = static_cast<unsigned>(values[0]) << 18 |
                           static_cast<unsigned>(values[1]) << 12 |
                           static_cast<unsigned>(values[2] < 0 ? 0 : values[2]) << 6 |
                           static_cast<unsigned>(values[3] < 0 ? 0 : values[3]);
    out += static_cast<char>(group >> 16);
    if (values[2] >= 0) out += static_cast<char>(group >> 8 & 0xff);
    if (values[3] >= 0) out += static_cast<char>(group & 0xff);
  }
  return detail::passed();
}

// Whether the content type declares JSON: absent, or a media type (parameters stripped) whose
// subtype is "json" or ends in "+json", in any case.
bool declaresJson(const std::string& type) {
  if (type.empty()) return true;
  std::size_t end = type.find(';');
  if (end == std::string::npos) end = type.size();
  while (end > 0 && (type[end - 1] == ' ' || type[end - 1] == '\t')) --end;
  const std::size_t slash = type.find('/');
  if (slash == std::string::npos || slash >= end) return false;
  std::string subtype = type.substr(slash + 1, end - slash - 1);
  for (char& c : subtype)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return subtype == "json" ||
         (subtype.size() > 5 && subtype.compare(subtype.size() - 5, 5, "+json") == 0);
}

// A JSON string as RapidJSON's writer spells it: '"' and '\\' escaped by a backslash, the control
// bytes as \b, \t, \n, \f, \r or \u00XX, every other byte as it is. The runs between escapes
// are copied whole: the writer's byte-by-byte output, which reloads its end after every byte,
// took twice the time of the document's own building.
void appendString(std::string& out, const char* data, std::size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(data + run, i - run);
    run = i + 1;
    const char* named = byte == '"'    ? "\\\""
                        : byte == '\\' ? "\\\\"
                        : byte == '\b' ? "\\b"
                        : byte == '\t' ? "\\t"
                        : byte == '\n' ? "\\n"
                        : byte == '\f' ? "\\f"
                        : byte == '\r' ? "\\r"
                                       : nullptr;
    if (named) {
      out.append(named, 2);
    } else {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
      out.append(escape, sizeof escape);
    }
  }
  out.append(data + run, size - run);
  out += '"';
}

// A member's name and the ':' after it, with the ',' before it for all but the first.
void appendKey(std::string& out, const char* name, std::size_t size) {
  if (out.back() != '{') out += ',';
  appendString(out, name, size);
  out += ':';
}

struct JsonGive {
  std::string& out;
  void operator()(Attribute attribute, const char* name, std::size_t nameSize, const char* value,
                  std::size_t size) const {
    appendKey(out, name, nameSize);
    if (attribute == Attribute::Priority || attribute == Attribute::DeliveryMode)
      out.append(value, size);  // the record's decimal text
    else
      appendString(out, value, size);
  }
};

// Appends the event's object to `out` once every check has passed; nothing when one fails.
Result writeEvent(std::string& out, const CommonMessageProperties& record,
                  const EventContext& context, DataForm form, const char* data, std::size_t size) {
  Result checked = detail::checkForWriting(record, context, false, true);
  if (!checked.ok()) return checked;
  if (size == 0) data = "";
  if (form == DataForm::Json) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(data, size);
    rapidjson::BaseReaderHandler<> ignore;
    reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, ignore);
    if (reader.HasParseError()) {
      const std::size_t offset = reader.GetErrorOffset();
      return detail::refusal(Attribute::Data, Problem::BadJson, offset,
                             offset < size ? static_cast<unsigned char>(data[offset]) : 0);
    }
  } else if (form == DataForm::Text) {
    // Under a JSON content type (or none) a string `data` reads back as a JSON value.
    if (declaresJson(context.dataContentType))
      return detail::refusal(Attribute::Data, Problem::BadType);
    const detail::Fault utf8 = detail::checkUtf8(data, size);
    if (!utf8.ok) return detail::refusal(Attribute::Data, Problem::BadUtf8, utf8.offset, utf8.byte);
  }
  out += '{';
  detail::walkEvent(record, context, JsonGive{out});
  if (form == DataForm::Binary) {
    appendKey(out, "data_base64", 11);
    const std::string encoded = base64(data, size);
    appendString(out, encoded.data(), encoded.size());
  } else if (form == DataForm::Json) {
    appendKey(out, "data", 4);
    out.append(data, size);  // checked as one JSON value above
  } else if (form == DataForm::Text) {
    appendKey(out, "data", 4);
    appendString(out, data, size);
  }
  out += '}';
  return {};
}

// An attribute member's value as the canonical string the builder takes, or why it cannot be.
Result memberText(Attribute attribute, const rapidjson::Value& value, char* number,
                  const char*& text, std::size_t& size) {
  const bool integer = attribute == Attribute::Priority || attribute == Attribute::DeliveryMode;
  if (value.IsString() && !integer) {
    text = value.GetString();
    size = value.GetStringLength();
    return {};
  }
  if (integer || attribute == Attribute::Other) {
    if (value.IsInt()) {
      size = static_cast<std::size_t>(std::snprintf(number, 24, "%d", value.GetInt()));
      text = number;
      return {};
    }
    if (value.IsNumber()) return detail::refusal(attribute, Problem::BadInteger);
  }
  if (attribute == Attribute::Other && value.IsBool()) {
    text = value.GetBool() ? "true" : "false";
    size = std::strlen(text);
    return {};
  }
  return detail::refusal(attribute, Problem::BadType);
}

Result readEvent(const rapidjson::Value& object, Event& out) {
  if (!object.IsObject()) return detail::refusal(Attribute::None, Problem::BadJson);
  detail::EventBuilder builder;
  const rapidjson::Value* data = nullptr;
  bool base64Data = false;
  for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
    const char* name = member->name.GetString();
    const std::size_t nameSize = member->name.GetStringLength();
    const Attribute attribute = detail::attributeFromName(name, nameSize, true);
    Result result;
    if (attribute == Attribute::None) {
      result = detail::refusal(Attribute::Other, Problem::BadName);
    } else if (member->value.IsNull() && !(attribute == Attribute::Data && nameSize == 4)) {
      continue;  // null: the attribute is not given (a null `data` is a null payload)
    } else if (attribute == Attribute::Data) {
      if (data) {
        result = detail::refusal(Attribute::Data, Problem::Repeated);
      } else {
        data = &member->value;
        base64Data = nameSize != 4;
      }
    } else if (builder.given(attribute, name, nameSize)) {
      result = detail::refusal(attribute, Problem::Repeated);
    } else {
      char number[24];
      const char* text = nullptr;
      std::size_t size = 0;
      result = memberText(attribute, member->value, number, text, size);
      // The parser checked every string as UTF-8; numbers and booleans are ASCII.
      if (result.ok()) result = builder.take(attribute, name, nameSize, text, size, true);
    }
    if (!result.ok()) {
      detail::keepHeader(result, name, nameSize);
      return result;
    }
  }
  DataForm form = DataForm::None;
  std::string payload;
  if (data && base64Data) {
    if (!data->IsString()) {
      Result result = detail::refusal(Attribute::Data, Problem::BadType);
      detail::keepHeader(result, "data_base64", 11);
      return result;
    }
    const detail::Fault fault = unbase64(data->GetString(), data->GetStringLength(), payload);
    if (!fault.ok) {
      Result result =
          detail::refusal(Attribute::Data, Problem::BadEncoding, fault.offset, fault.byte);
      detail::keepHeader(result, "data_base64", 11);
      return result;
    }
    form = DataForm::Binary;
  } else if (data) {
    if (data->IsString() && !declaresJson(builder.dataContentType())) {
      payload.assign(data->GetString(), data->GetStringLength());
      form = DataForm::Text;
    } else {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      data->Accept(writer);
      payload.assign(buffer.GetString(), buffer.GetSize());
      form = DataForm::Json;
    }
  }
  // finish() changes the record and context only on success, and nothing after it can fail.
  Result result = builder.finish(out.record, out.context);
  if (!result.ok()) return result;
  out.dataForm = form;
  out.data = std::move(payload);
  return result;
}

// Parses the whole text as one JSON value; BadJson where the parser stopped.
Result parse(const char* text, std::size_t size, rapidjson::Document& document) {
  if (size == 0) text = "";
  document.Parse<rapidjson::kParseValidateEncodingFlag>(text, size);
  if (!document.HasParseError()) return {};
  const std::size_t offset = document.GetErrorOffset();
  return detail::refusal(Attribute::None, Problem::BadJson, offset,
                         offset < size ? static_cast<unsigned char>(text[offset]) : 0);
}

}  // namespace

Result writeJson(const CommonMessageProperties& record, const EventContext& context, DataForm form,
                 const char* data, std::size_t size, std::string& out) {
  // Built aside, so that `out` is as it was after a refusal or std::bad_alloc.
  std::string document;
  document.reserve(512 + size + context.source.size() + record.getMessageType().size());
  Result result = writeEvent(document, record, context, form, data, size);
  if (result.ok()) out.swap(document);
  return result;
}

Result writeJson(const Event& event, std::string& out) {
  return writeJson(event.record, event.context, event.dataForm, event.data.data(),
                   event.data.size(), out);
}

Result readJson(const char* text, std::size_t size, Event& out) {
  rapidjson::Document document;
  Result result = parse(text, size, document);
  return result.ok() ? readEvent(document, out) : result;
}

Result writeJsonBatch(const std::vector<Event>& events, std::string& out) {
  std::string document = "[";
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& event = events[i];
    if (i > 0) document += ',';
    Result result = writeEvent(document, event.record, event.context, event.dataForm,
                               event.data.data(), event.data.size());
    if (!result.ok()) {
      result.event = i;
      return result;
    }
  }
  document += ']';
  out.swap(document);
  return {};
}

Result readJsonBatch(const char* text, std::size_t size, std::vector<Event>& out) {
  rapidjson::Document document;
  Result result = parse(text, size, document);
  if (!result.ok()) return result;
  if (!document.IsArray()) return detail::refusal(Attribute::None, Problem::BadJson);
  std::vector<Event> events(document.Size());
  for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
    result = readEvent(document[i], events[i]);
    if (!result.ok()) {
      result.event = i;
      return result;
    }
  }
  out.swap(events);
  return {};
}

}  // namespace cloudevents
}  // namespace quillnote
