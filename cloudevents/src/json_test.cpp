// The JSON event format: the document written for the complete event, each payload form there
// and back, random records through single and batched documents, and what the format refuses.
#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "test_events.h"

#include <random>
#include <string>
#include <vector>

namespace {

namespace ce = quillnote::cloudevents;
using ce::Attribute;
using ce::DataForm;
using ce::Problem;
using quillnote_ce_test::fieldsOf;
using quillnote_ce_test::fullContext;
using quillnote_ce_test::fullRecord;
using quillnote_ce_test::kRandom;
using quillnote_ce_test::kTimed;

// The library writes its strings itself; RapidJSON's writer is the reference for their escapes.
std::string referenceString(const std::string& text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The length is passed because a text may hold a NUL byte, which would end it early as a C
  // string. The result keeps its surrounding quotes, so it can be compared right after a member's
  // colon.
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The document holds the text as the library's own string writer spells it, and the expected
// spelling comes from RapidJSON. Any byte on which the two disagree makes the search below fail.
TEST(CloudEventsJson, StringsAreEscapedAsRapidJsonEscapesThemForEveryByteAndPlace) {
  // Every ASCII byte, and a two-byte character, at the start, inside and at the end of a text,
  // and texts of every length up to 40 of one escape after another.
  std::vector<std::string> texts;
  std::vector<std::string> units;
  // The count-and-character constructor makes a one-byte string even for byte 0, which a literal
  // would lose.
  for (int byte = 0; byte < 0x80; ++byte) units.emplace_back(1, static_cast<char>(byte));
  units.emplace_back("\xc3\xa9");
  for (const std::string& unit : units) {
    texts.push_back(unit);
    // The three placements move the runs that are copied between escapes. An escaped unit in front
    // leaves an empty run before it and 8 bytes after, in the middle it splits them 5 and 3, and
    // at the end the closing run is empty.
    texts.push_back(unit + "order-17");
    texts.push_back("order" + unit + "-17");
    texts.push_back("order-17" + unit);
  }
  // With nothing but escapes, each run between them is empty, so a wrong run start would show as a
  // repeated or lost byte.
  for (std::size_t size = 1; size <= 40; ++size) texts.push_back(std::string(size, '\n'));
  texts.push_back(std::string("\x1f\"\\/\x7f", 5));
  for (const std::string& text : texts) {
    ce::EventContext context = fullContext();
    // Replacing the whole list leaves "ext" as the one extension. With no payload after it, it is
    // the last member, which the search below relies on.
    context.others = {{"ext", text}};
    std::string document;
    ASSERT_TRUE(ce::writeJson(fullRecord(), context, DataForm::None, nullptr, 0, document).ok());
    SCOPED_TRACE(referenceString(text));
    // The closing brace is part of the pattern, so stray bytes after the string's end quote fail
    // too.
    EXPECT_NE(document.find("\"ext\":" + referenceString(text) + "}"), std::string::npos)
        << document;
  }
}

const char kFullDocument[] =
    R"({"specversion":"1.0","id":"01a29fa3-0a44-731b-9777-5b3326c454f0","source":"/orders/eu-1",)"
    R"("type":"order.created","datacontenttype":"application/json",)"
    R"("time":"2026-12-22T21:23:12.068194091Z","priority":2,"replytopic":"replies/client 42",)"
    R"("targettopic":"orders/eu","relatedtomessage":"01a29fa3-0a44-731c-a489-ac8f59304816",)"
    R"("sessionid":"9f1c7a42-3b5e-4d6f-8a9b-0c1d2e3f4a5b","userid":"Zoë Ångström",)"
    R"("deliverymode":-3,"subject":"order 7","traceparent":"00-4bf9-00f0-01",)"
    R"("data":{"order":7,"items":[1,2]}})";

TEST(CloudEventsJson, TheCompleteEventIsOneObjectOfTheFormat) {
  // Already compact on purpose of the round trip: reading writes a JSON payload anew through
  // RapidJSON's writer, so any spaces here would be missing from event.data below.
  const std::string data = R"({"order":7,"items":[1,2]})";
  std::string out;
  const ce::Result written =
      ce::writeJson(fullRecord(), fullContext(), DataForm::Json, data.data(), data.size(), out);
  ASSERT_TRUE(written.ok()) << ce::describe(written);
  EXPECT_EQ(out, kFullDocument);

  ce::Event event;
  const ce::Result read = ce::readJson(out.data(), out.size(), event);
  ASSERT_TRUE(read.ok()) << ce::describe(read);
  EXPECT_EQ(fieldsOf(event.record), fieldsOf(fullRecord()));
  EXPECT_EQ(event.context.source, "/orders/eu-1");
  EXPECT_EQ(event.context.time, "2026-12-22T21:23:12.068194091Z");
  EXPECT_EQ(event.dataForm, DataForm::Json);
  EXPECT_EQ(event.data, data);
  // The size is asserted first because the next line indexes the list. The two entries are
  // "subject" and "traceparent", in document order; source, time and content type have fields of
  // their own.
  ASSERT_EQ(event.context.others.size(), 2u);
  EXPECT_EQ(event.context.others[1].value, "00-4bf9-00f0-01");
}

// The document does not state the payload form, so reading has to infer it. "data_base64" gives
// Binary, a string "data" under a content type that is not JSON gives Text, and any other "data"
// gives Json, even under text/plain.
TEST(CloudEventsJson, EachPayloadFormThereAndBack) {
  const struct {
    DataForm form;
    const char* contentType;
    // A std::string with an explicit length, since the first payload starts with a NUL. Its bytes
    // 00 ff 01 split into the six-bit values 0, 15, 60 and 1, which Base64 spells "AP8B".
    std::string data;
    // JSON text is written exactly as given, spaces included. Base64 ends in one '=' when two
    // bytes are left over ("ab") and in two when one is ("abcd").
    const char* member;  // what the document holds
    // Differs from the data sent only where JSON had spaces: they are dropped when the parsed
    // value is written out again.
    std::string back;    // what reading gives
  } cases[] = {
      {DataForm::Binary, "application/octet-stream", std::string("\0\xff\x01", 3),
       R"("data_base64":"AP8B")", std::string("\0\xff\x01", 3)},
      {DataForm::Binary, "", "ab", R"("data_base64":"YWI=")", "ab"},
      {DataForm::Binary, "", "abcd", R"("data_base64":"YWJjZA==")", "abcd"},
      {DataForm::Binary, "", "", R"("data_base64":"")", ""},
      {DataForm::Json, "", " [1, \"x\"] ", R"("data": [1, "x"] )", R"([1,"x"])"},
      {DataForm::Json, "application/cloudevents+json; charset=utf-8", "\"s\"", R"("data":"s")",
       "\"s\""},
      {DataForm::Json, "text/plain", "null", R"("data":null)", "null"},
      {DataForm::Text, "text/plain", "line \"1\"\n", R"("data":"line \"1\"\n")", "line \"1\"\n"},
      {DataForm::None, "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    ce::EventContext context = fullContext();
    context.dataContentType = c.contentType;
    std::string out;
    ASSERT_TRUE(
        ce::writeJson(fullRecord(), context, c.form, c.data.data(), c.data.size(), out).ok());
    if (*c.member) {
      EXPECT_NE(out.find(c.member), std::string::npos) << out;
    } else {
      // The pattern has no closing quote, so it covers both "data" and "data_base64". It would
      // match "datacontenttype" as well, so this also requires that an empty content type writes
      // no member.
      EXPECT_EQ(out.find("\"data"), std::string::npos) << out;
    }
    ce::Event event;
    const ce::Result read = ce::readJson(out.data(), out.size(), event);
    ASSERT_TRUE(read.ok()) << ce::describe(read);
    EXPECT_EQ(event.dataForm, c.form);
    EXPECT_EQ(event.data, c.back);
  }
}

TEST(CloudEventsJson, RandomRecordsComeBackSingleAndBatched) {
  // A fixed seed starts the engine from the same state in each run, so a failing round can be
  // repeated.
  std::mt19937 random(4242);
  std::vector<ce::Event> batch;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ce::Event sent;
    quillnote_ce_test::randomEvent(random, false, sent.record, sent.context);
    // Binary suits whatever content type and bytes the random event has. Text would be refused
    // under a JSON content type or for invalid UTF-8, and Json for data that is not one JSON
    // value.
    sent.dataForm = DataForm::Binary;
    sent.data = quillnote_ce_test::randomText(random, 50, false);
    std::string out;
    const ce::Result written = ce::writeJson(sent, out);
    ASSERT_TRUE(written.ok()) << ce::describe(written);
    ce::Event back;
    const ce::Result read = ce::readJson(out.data(), out.size(), back);
    ASSERT_TRUE(read.ok()) << ce::describe(read) << '\n' << out;
    EXPECT_EQ(fieldsOf(back.record), fieldsOf(sent.record));
    EXPECT_EQ(back.context.source, sent.context.source);
    EXPECT_EQ(back.context.dataContentType, sent.context.dataContentType);
    EXPECT_EQ(back.context.others.size(), sent.context.others.size());
    EXPECT_EQ(back.data, sent.data);
    // Only events that already passed alone get here, since the assertions on writing and reading
    // leave the test on failure.
    batch.push_back(sent);
  }
  std::string out;
  ASSERT_TRUE(ce::writeJsonBatch(batch, out).ok());
  std::vector<ce::Event> back;
  const ce::Result read = ce::readJsonBatch(out.data(), out.size(), back);
  ASSERT_TRUE(read.ok()) << ce::describe(read);
  // Must stop the test on a mismatch, because the loop indexes both vectors up to the batch's
  // size.
  ASSERT_EQ(back.size(), batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i)
    EXPECT_EQ(fieldsOf(back[i].record), fieldsOf(batch[i].record)) << i;

  // An empty array is a valid batch. The vector still holds the events read above, so this also
  // shows that reading replaces its content instead of appending.
  ASSERT_TRUE(ce::readJsonBatch("[]", 2, back).ok());
  EXPECT_TRUE(back.empty());
}

// A valid event's members with `extra` spliced in before the closing brace.
std::string eventWith(const std::string& extra, bool drop = false) {
  // Left without its closing brace, so `extra` must be empty or begin with a comma. "specversion"
  // has to stay the first member: cases below replace text by position, its value at offset 16 and
  // the whole member with its comma as the 20 bytes from offset 1.
  std::string document = std::string(R"({"specversion":"1.0","id":")") + kTimed +
                         R"(","source":"/s","type":"t","sessionid":")" + kRandom +
                         R"(","priority":1,"deliverymode":0)";
  // A complete object without "id", whose own brace is cut off below before `extra` goes in.
  if (drop) document = R"({"specversion":"1.0","source":"/s","type":"t"})";
  return document.substr(0, document.size() - (drop ? 1 : 0)) + extra + (drop ? "}" : "}");
}

// Several cases depend on the order of the checks. The whole text is parsed first, so invalid
// UTF-8 is BadJson with no attribute. A repeated member is refused before its type is looked at,
// so a second "priority" given as a string is Repeated. Missing attributes come last, so
// {"priority":1.5} reports the fraction and not the absent id.
TEST(CloudEventsJson, WhatTheFormatRefusesIsNamed) {
  const struct {
    const char* what;
    std::string document;
    Attribute attribute;
    Problem problem;
    // The member's name as the document spells it, kept for refusals that concern one member. It
    // is empty when the parse failed, the value is not an object, or an attribute is missing.
    std::string header;
  } cases[] = {
      {"not JSON", "{\"specversion\":", Attribute::None, Problem::BadJson, ""},
      {"trailing text", eventWith("") + "x", Attribute::None, Problem::BadJson, ""},
      {"an array", "[1]", Attribute::None, Problem::BadJson, ""},
      {"invalid UTF-8", eventWith(",\"userid\":\"\xff\""), Attribute::None, Problem::BadJson, ""},
      {"a number for a string", eventWith(",\"userid\":5"), Attribute::UserId, Problem::BadType,
       "userid"},
      {"a string for an Integer", eventWith(",\"priority\":\"1\""), Attribute::Priority,
       Problem::Repeated, "priority"},
      {"a string priority alone",
       R"({"specversion":"1.0","id":")" + std::string(kTimed) + R"(","priority":"1"})",
       Attribute::Priority, Problem::BadType, "priority"},
      {"a fraction", R"({"priority":1.5})", Attribute::Priority, Problem::BadInteger, "priority"},
      {"beyond 32 bits", R"({"deliverymode":4294967296})", Attribute::DeliveryMode,
       Problem::BadInteger, "deliverymode"},
      {"an object extension", eventWith(",\"ext\":{}"), Attribute::Other, Problem::BadType, "ext"},
      {"a fractional extension", eventWith(",\"ext\":0.5"), Attribute::Other, Problem::BadInteger,
       "ext"},
      {"a bad member name", eventWith(",\"Ext\":1"), Attribute::Other, Problem::BadName, "Ext"},
      {"both data members", eventWith(",\"data\":1,\"data_base64\":\"AA==\""), Attribute::Data,
       Problem::Repeated, "data_base64"},
      {"bad Base64", eventWith(",\"data_base64\":\"A*==\""), Attribute::Data, Problem::BadEncoding,
       "data_base64"},
      {"Base64 without padding", eventWith(",\"data_base64\":\"YWI\""), Attribute::Data,
       Problem::BadEncoding, "data_base64"},
      {"Base64 not a string", eventWith(",\"data_base64\":[]"), Attribute::Data, Problem::BadType,
       "data_base64"},
      {"a member twice", eventWith(",\"type\":\"t\""), Attribute::Type, Problem::Repeated, "type"},
      {"id missing", eventWith("", true), Attribute::Id, Problem::Missing, ""},
      {"null is absent", eventWith(",\"time\":null").replace(1, 20, R"("specversion":null,)"),
       Attribute::SpecVersion, Problem::Missing, ""},
      {"wrong version", eventWith("").replace(16, 3, "0.3"), Attribute::SpecVersion,
       Problem::BadSpecVersion, "specversion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.document);
    ce::Event event;
    // A marker to show that a refused read leaves the caller's event alone; it is checked after
    // each case.
    event.context.source = "unchanged";
    const ce::Result read = ce::readJson(c.document.data(), c.document.size(), event);
    EXPECT_EQ(read.attribute, c.attribute) << ce::describe(read);
    EXPECT_EQ(read.problem, c.problem) << ce::describe(read);
    EXPECT_EQ(read.header, c.header);
    EXPECT_EQ(event.context.source, "unchanged");
  }
  // The valid event itself reads, and null members are attributes not given.
  const std::string valid = eventWith(",\"time\":null,\"subject\":null,\"flag\":true");
  ce::Event event;
  const ce::Result read = ce::readJson(valid.data(), valid.size(), event);
  ASSERT_TRUE(read.ok()) << ce::describe(read);
  // The null "subject" must leave no entry, so "flag" is the only one. Its boolean arrives as the
  // text "true".
  ASSERT_EQ(event.context.others.size(), 1u);
  EXPECT_EQ(event.context.others[0].value, "true");
}

TEST(CloudEventsJson, WritingRefusesWhatNoReaderCouldTakeBack) {
  // Shared by the refusals below. The writers build their document aside and swap it in only on
  // success, so one check after several calls covers them all.
  std::string out = "unchanged";
  const std::string broken = "{\"a\":";
  ce::Result written =
      ce::writeJson(fullRecord(), fullContext(), DataForm::Json, broken.data(), broken.size(), out);
  EXPECT_EQ(written.attribute, Attribute::Data);
  EXPECT_EQ(written.problem, Problem::BadJson);
  ce::EventContext plain = fullContext();
  plain.dataContentType = "text/plain";
  // 0xc3 opens a two-byte character whose second byte is missing. The content type has to be
  // text/plain here, because a JSON one would be refused as BadType before the UTF-8 check.
  written = ce::writeJson(fullRecord(), plain, DataForm::Text, "\xc3", 1, out);
  EXPECT_EQ(written.problem, Problem::BadUtf8);
  // A string under a JSON content type, or none, would read back as a JSON value.
  for (const char* type : {"", "application/json", "text/x+json; q=1"}) {
    // An empty type counts as JSON. For the last one the parameter is cut at the ';' and the
    // subtype "x+json" is accepted for its "+json" ending.
    plain.dataContentType = type;
    written = ce::writeJson(fullRecord(), plain, DataForm::Text, "hi", 2, out);
    EXPECT_EQ(written.attribute, Attribute::Data) << type;
    EXPECT_EQ(written.problem, Problem::BadType) << type;
  }
  // Describes the result of the loop's last round.
  EXPECT_EQ(ce::describe(written), "data: a text payload needs a content type that is not JSON");
  ce::EventContext noSource = fullContext();
  noSource.source.clear();
  written = ce::writeJson(fullRecord(), noSource, DataForm::None, nullptr, 0, out);
  EXPECT_EQ(written.attribute, Attribute::Source);
  EXPECT_EQ(out, "unchanged");
  // The format reserves "data" for the payload.
  ce::EventContext reserved = fullContext();
  reserved.others.push_back({"data", "x"});
  // The name is refused even though no payload is written, so the rule does not depend on the
  // payload form.
  written = ce::writeJson(fullRecord(), reserved, DataForm::None, nullptr, 0, out);
  EXPECT_EQ(written.problem, Problem::Repeated);

  std::vector<ce::Event> batch(3);
  for (ce::Event& event : batch) {
    event.record = fullRecord();
    event.context = fullContext();
  }
  // The first two events are valid and already written to the batch's own string when this one
  // fails. The result carries the zero-based index 2, and `out` must show nothing of them.
  batch[2].context.source = "";
  written = ce::writeJsonBatch(batch, out);
  EXPECT_EQ(written.event, 2u);
  EXPECT_EQ(written.attribute, Attribute::Source);
  EXPECT_EQ(out, "unchanged");
}

TEST(CloudEventsJson, ABatchNamesTheEventRefused) {
  // The text is valid JSON, so parsing passes and the refusal comes from the third element, which
  // is a number and not an object. That is why an event index can be given.
  const std::string document = "[" + eventWith("") + "," + eventWith("") + ",3]";
  std::vector<ce::Event> events(1);
  ce::Result read = ce::readJsonBatch(document.data(), document.size(), events);
  EXPECT_EQ(read.problem, Problem::BadJson);
  EXPECT_EQ(read.event, 2u);
  // Two events were read before the refusal, but into a separate vector, so the caller's keeps its
  // single element.
  EXPECT_EQ(events.size(), 1u);
  const std::string notArray = eventWith("");
  // A lone event object parses, yet a batch must be an array, so it is refused before any event is
  // read.
  read = ce::readJsonBatch(notArray.data(), notArray.size(), events);
  EXPECT_EQ(read.problem, Problem::BadJson);
}

}  // namespace
