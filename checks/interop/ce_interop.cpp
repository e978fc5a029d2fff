// The C++ end of the interop tests with the official CloudEvents SDK (sdk_interop.js drives it):
//   quillnote_ce_interop write BINDING COUNT SEED   random records as events, one JSON line each:
//       {"headers": [[name, value], ...], "contentType": ..., "body": ..., "expect": {attributes}}
//   quillnote_ce_interop read BINDING               events the SDK made (JSON lines on stdin, as
//       above without "expect"); for each one line {"ok": true, "attributes": {...}} or
//       {"ok": false, "reason": describe()'s sentence}
// BINDING is http (binary mode, values on the wire), http-structured (the JSON event format),
// kafka or mqtt. "attributes" and "expect" map every attribute's name to its value as text.
#include <quillnote/cloudevents.h>
#include <quillnote/quillnote.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace ce = quillnote::cloudevents;
using nlohmann::json;

// For the JSON event format structured is true and the binding no longer decides how attributes
// are laid out; modeOf still sets it to Http, which leaves control characters allowed in write.
struct Mode {
  ce::Binding binding;
  bool structured;
};

// Sets mode only when the name is known. An unknown name returns false and leaves mode as it was,
// which main turns into the usage text.
bool modeOf(const std::string& name, Mode& mode) {
  if (name == "http")
    mode = {ce::Binding::Http, false};
  else if (name == "http-structured")
    mode = {ce::Binding::Http, true};
  else if (name == "kafka")
    mode = {ce::Binding::Kafka, false};
  else if (name == "mqtt")
    mode = {ce::Binding::Mqtt, false};
  else
    return false;
  return true;
}

// Pieces a random text is made of: what a header, a URI or a JSON string may trip over.
std::string randomText(std::mt19937_64& random, bool controls, std::size_t maxPieces) {
  // Each piece is complete UTF-8, so joining them in any order gives valid UTF-8. "%41" and "%2E"
  // are literal text that looks percent-encoded: a side that decodes once too often turns "%41"
  // into "A" and the comparison shows it.
  static const char* const pieces[] = {"a",
                                       "Z",
                                       "7",
                                       " ",
                                       "%",
                                       "%41",
                                       "%2E",
                                       "\"",
                                       "\\",
                                       "/",
                                       ".",
                                       ":",
                                       "-",
                                       "_",
                                       "+",
                                       "=",
                                       "&",
                                       "?",
                                       "#",
                                       "'",
                                       ",",
                                       ";",
                                       "<",
                                       ">",
                                       "{",
                                       "}",
                                       "[",
                                       "]",
                                       "~",
                                       "é",
                                       "ß",
                                       "Ω",
                                       "日本",
                                       "😀",
                                       "\xe2\x80\x8b",
                                       "\xef\xbb\xbf",
                                       "\xc2\xa0"};
  static const char* const controlPieces[] = {"\t", "\x01", "\x1f", "\x7f", "\xc2\x85"};
  // Gives 0 to maxPieces pieces, both ends included, so an empty text is a normal result that
  // callers must cope with.
  const std::size_t count = random() % (maxPieces + 1);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // About one piece in sixteen is a control character. With controls false the test stops before
    // drawing, so the same seed gives other texts for MQTT than for the other bindings.
    if (controls && random() % 16 == 0)
      text += controlPieces[random() % (sizeof controlPieces / sizeof *controlPieces)];
    else
      text += pieces[random() % (sizeof pieces / sizeof *pieces)];
  }
  return text;
}

std::int32_t randomNumber(std::mt19937_64& random) {
  // The smallest 32-bit value is written as a subtraction because the literal 2147483648 does not
  // fit an int before it is negated.
  static const std::int32_t edges[] = {0, 1, 2, -1, 2147483647, -2147483647 - 1, 10, -10};
  if (random() % 4 == 0) return edges[random() % (sizeof edges / sizeof *edges)];
  // The remainder is cast to a signed type before 1000 is taken off, so the range is -1000 to
  // 1000: a remainder of 0 gives -1000, and 2000 gives 1000.
  return static_cast<std::int32_t>(random() % 2001) - 1000;
}

void set(CommonMessageProperties& record, quillnote::RecordField field, const std::string& text) {
  // A refused value would make the expected attributes wrong, so it ends the whole run: main
  // catches the exception, prints the reason and returns 1.
  const quillnote::ValidationResult result =
      quillnote::setField(record, field, text.data(), text.size());
  if (!result.ok()) throw std::runtime_error("setField: " + quillnote::describe(result));
}

// The attributes of an event by name, as text: what both ends must agree on.
json attributesOf(const CommonMessageProperties& record, const ce::EventContext& context) {
  json attributes = json::object();
  // The version is not held in the record or the context, so it is filled in here for both the
  // writing and the reading side.
  attributes["specversion"] = "1.0";
  attributes["source"] = context.source;
  if (!context.dataContentType.empty()) attributes["datacontenttype"] = context.dataContentType;
  if (!context.time.empty()) attributes["time"] = context.time;
  quillnote::forEachField(
      record, [&](quillnote::RecordField field, const char* data, std::size_t size) {
        if (size == 0) return;  // an empty text is no attribute
        attributes[ce::attributeName(ce::attributeOf(field))] = std::string(data, size);
      });
  // Unlike the record's fields, these are listed even when their value is empty.
  for (const ce::OtherAttribute& other : context.others) attributes[other.name] = other.value;
  return attributes;
}

// The seed fixes the texts, numbers and choices, but identifiers are generated afresh, so two runs
// with one seed still differ in their identifiers and times.
int write(const Mode& mode, long count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  // The MQTT binding refuses control characters on writing, and one refusal would end the run.
  const bool controls = mode.binding != ce::Binding::Mqtt;
  for (long i = 0; i < count; ++i) {
    CommonMessageProperties record;  // fresh identifiers, time-ordered
    std::string type = randomText(random, controls, 6);
    // An event needs a non-empty type, so an empty random text is replaced rather than refused by
    // the writer.
    if (type.empty()) type = "order.created";
    set(record, quillnote::RecordField::MessageType, type);
    set(record, quillnote::RecordField::TargetTopic, randomText(random, controls, 5));
    set(record, quillnote::RecordField::ReplyTopic, randomText(random, controls, 5));
    set(record, quillnote::RecordField::UserId, randomText(random, controls, 8));
    set(record, quillnote::RecordField::Priority, std::to_string(randomNumber(random)));
    set(record, quillnote::RecordField::DeliveryMode, std::to_string(randomNumber(random)));
    if (random() % 2) set(record, quillnote::RecordField::RelatedToMessage, UUId().getValue());

    ce::EventContext context;
    static const char* const sources[] = {"/orders/eu-1", "urn:quillnote:test",
                                          "https://example.com/a?b=c#d", "relative/path"};
    // The 4 must stay equal to the number of sources above. They cover an absolute path, a URN, a
    // full URL with query and fragment, and a relative path.
    context.source = sources[random() % 4];
    if (random() % 2) context.dataContentType = "application/octet-stream";
    // The leading "s" keeps the subject from ever being empty.
    if (random() % 4 == 0)
      context.others.push_back({"subject", "s" + randomText(random, controls, 4)});
    const std::string body = "payload " + std::to_string(i);

    json line;
    if (mode.structured) {
      std::string document;
      const ce::Result written =
          ce::writeJson(record, context, ce::DataForm::Binary, body.data(), body.size(), document);
      if (!written.ok()) throw std::runtime_error("writeJson: " + ce::describe(written));
      line["contentType"] = "application/cloudevents+json";
      line["body"] = document;
    } else {
      json headers = json::array();
      std::string contentType;
      const ce::Result written = ce::forEachAttribute(
          record, context, mode.binding,
          [&](ce::Attribute attribute, const char* name, std::size_t nameSize, const char* value,
              std::size_t valueSize) {
            // The walk reads this same context while the visitor changes it. That works because
            // the time in the context is ignored on writing; it is stored only for the expected
            // attributes.
            if (attribute == ce::Attribute::Time) context.time.assign(value, valueSize);
            // Only MQTT gives an empty name. Its content type comes a second time as a named user
            // property, which goes into the headers; for HTTP and Kafka it is just a header and
            // contentType stays empty.
            if (nameSize == 0)
              contentType.assign(value, valueSize);  // MQTT's Content Type
            else
              headers.push_back({std::string(name, nameSize), std::string(value, valueSize)});
          });
      if (!written.ok()) throw std::runtime_error("forEachAttribute: " + ce::describe(written));
      line["headers"] = headers;
      line["contentType"] = contentType;
      line["body"] = body;
    }
    if (mode.structured) {
      // The time the JSON format carries is the one binary mode would write.
      ce::forEachAttribute(record, context, ce::Binding::Kafka,
                           [&](ce::Attribute attribute, const char*, std::size_t, const char* value,
                               std::size_t valueSize) {
                             // Kafka values are plain text, not percent-encoded, and unlike MQTT
                             // this binding accepts the control characters a structured record may
                             // hold.
                             if (attribute == ce::Attribute::Time)
                               context.time.assign(value, valueSize);
                           });
    }
    // Must come after the time has been captured above, or the expected attributes would lack it.
    line["expect"] = attributesOf(record, context);
    line["expectBody"] = body;
    std::cout << line.dump() << '\n';
  }
  return 0;
}

json readOne(const Mode& mode, const json& line) {
  json answer;
  // Starts from an empty record, since a default-constructed one would generate identifiers of its
  // own.
  CommonMessageProperties record = quillnote::emptyRecord();
  ce::EventContext context;
  std::string body;
  ce::Result result;
  if (mode.structured) {
    const std::string document = line.at("body").get<std::string>();
    ce::Event event;
    result = ce::readJson(document.data(), document.size(), event);
    if (result.ok()) {
      record = std::move(event.record);
      context = std::move(event.context);
      body = std::move(event.data);
    }
  } else {
    ce::BinaryReader reader(mode.binding, ce::ValueForm::Wire);
    for (const json& header : line.at("headers")) {
      const std::string name = header.at(0).get<std::string>();
      const std::string value = header.at(1).get<std::string>();
      const ce::Result added = reader.add(name.data(), name.size(), value.data(), value.size());
      // Keeps the first refusal while the remaining headers are still offered to the reader.
      if (!added.ok() && result.ok()) result = added;
    }
    const std::string contentType = line.value("contentType", std::string());
    // Only MQTT has a content type outside its headers; for the other bindings the line's
    // contentType is ignored here.
    if (mode.binding == ce::Binding::Mqtt && !contentType.empty() && result.ok())
      result = reader.addContentType(contentType.data(), contentType.size());
    if (result.ok()) result = reader.finish(record, context);
    body = line.value("body", std::string());
  }
  // A refused event is a normal answer, so reading goes on with the next line. Malformed input,
  // such as a missing "headers" member, throws instead and ends the run.
  if (!result.ok()) {
    answer["ok"] = false;
    answer["reason"] = ce::describe(result);
    return answer;
  }
  answer["ok"] = true;
  answer["attributes"] = attributesOf(record, context);
  answer["body"] = body;
  return answer;
}

int read(const Mode& mode) {
  std::string text;
  while (std::getline(std::cin, text)) {
    // A blank line gets no answer; the others are answered in input order.
    if (text.empty()) continue;
    std::cout << readOne(mode, json::parse(text)).dump() << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode{};
  const std::string verb = argc > 1 ? argv[1] : "";
  // The count is tested first, so argv[2] is read only when it exists.
  if (argc < 3 || !modeOf(argv[2], mode) ||
      !((verb == "write" && argc == 5) || (verb == "read" && argc == 3))) {
    std::cerr << "usage: quillnote_ce_interop write BINDING COUNT SEED | read BINDING\n"
                 "  BINDING: http, http-structured, kafka or mqtt\n";
    return 2;
  }
  try {
    // Text that is not a number makes the conversion throw, which ends in exit code 1, not the
    // usage code 2. A count of zero or less writes nothing.
    if (verb == "write") return write(mode, std::stol(argv[3]), std::stoull(argv[4]));
    return read(mode);
  } catch (const std::exception& e) {
    std::cerr << "ce_interop: " << e.what() << '\n';
    return 1;
  }
}
