// The client of the worker's CloudEvents mode in its test, written with the official CloudEvents
// SDK's MQTT binding (MQTT.binary, MQTT.toEvent) and the npm `mqtt` client: ROUND_TRIPS random
// events, each answer checked as the reply to its request, then the hostile rows, each refused
// with its reason and followed by an event that must still be answered.
//   node events_client.js PORT ROUND_TRIPS
// Prints "events client: unanswerable: REASON" for each request no answer can reach (the test
// finds each reason in the worker's log). Exits 1 at the first answer that is wrong or late.
"use strict";

const path = require("path");

const crypto = require("crypto");
const mqtt = require("mqtt");
const { CloudEvent, MQTT } = require("cloudevents");

const port = Number(process.argv[2]);
const roundTrips = Number(process.argv[3] || 1000);
const url = `mqtt://127.0.0.1:${port}`;
const TARGET = "target://warehouse.stock";
const REPLIES = "event://warehouse.stock.replies";

function fail(what) {
  console.error(`events client: ${what}`);
  process.exit(1);
}

const { random, pick } = require(path.join(__dirname, "..", "test_random.js")).seeded(11);

// Texts the system's rules and the broker accept: topics without MQTT's wildcards, users of any
// UTF-8 without control characters (mosquitto closes the connection of a client that sends one).
function word(n) {
  let out = "";
  for (let i = 0; i < n; ++i) out += pick("abcxyz019._-:%\"'?=&".split(""));
  return out;
}
function user() {
  let out = "";
  const n = Math.floor(random() * 8);
  for (let i = 0; i < n; ++i) out += pick(["a", " ", "%", "%41", "\"", "\\", "é", "日本", "😀", "\u00a0", "+", "#"]);
  return out;
}

function randomEvent(i) {
  const attributes = {
    id: crypto.randomUUID(),
    type: "stock." + word(5),
    source: "/clients/mqtt-events-test",
    targettopic: `${TARGET}/${word(4)}`,
    replytopic: `${REPLIES}/${word(6)}`,
    sessionid: crypto.randomUUID(),
    priority: Math.floor(random() * 3),
    deliverymode: Math.floor(random() * 4),
    data: crypto.randomBytes(Math.floor(random() * 64)),
  };
  if (random() < 0.5) attributes.datacontenttype = pick(["application/octet-stream", "text/plain; charset=utf-8"]);
  if (random() < 0.3) attributes.relatedtomessage = crypto.randomUUID();
  const u = user();
  if (u) attributes.userid = u;
  return new CloudEvent(attributes);
}

// The npm client's form of an MQTT message from the SDK's (user property values are strings;
// an array is a property given once per value).
function publishOptions(message) {
  const userProperties = {};
  for (const [name, value] of Object.entries(message.headers)) {
    if (value !== undefined) userProperties[name] = Array.isArray(value) ? value.map(String) : String(value);
  }
  const properties = { userProperties };
  if (message.PUBLISH["Content Type"]) properties.contentType = message.PUBLISH["Content Type"];
  return { qos: 0, properties };
}

function connect(options = {}) {
  return new Promise((resolve, reject) => {
    const client = mqtt.connect(url, {
      protocolVersion: 5, clean: true, reconnectPeriod: 0, connectTimeout: 5000,
      clientId: `quillnote-events-client-${process.pid}-${crypto.randomBytes(4).toString("hex")}`, ...options,
    });
    client.once("connect", () => resolve(client));
    client.once("error", reject);
  });
}

// Answers by the topic they arrive on: each request has a reply topic of its own while it waits.
const waiting = new Map();
function answerOn(topic, ms = 5000) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => { waiting.delete(topic); resolve(null); }, ms);
    waiting.set(topic, (answer) => { clearTimeout(timer); waiting.delete(topic); resolve(answer); });
  });
}

let client;

async function exchange(topic, payload, options, replyTopic) {
  const answer = answerOn(replyTopic);
  client.publish(topic, payload, options);
  return answer;
}

function checkReply(event, answer) {
  if (answer === null) fail(`no answer within 5 s to ${JSON.stringify(event)}`);
  const text = answer.payload.toString("utf8");
  if (text.startsWith("refused: ")) fail(`refused: ${text} for ${JSON.stringify(event)}`);
  const properties = answer.packet.properties || {};
  const reply = MQTT.toEvent({
    PUBLISH: { "Content Type": properties.contentType },
    headers: properties.userProperties || {},
    body: answer.payload,
  });
  const wrong = [];
  const expect = {
    specversion: "1.0",
    type: event.type + ".reply",
    source: "/quillnote/mqtt-worker",
    targettopic: event.replytopic,
    relatedtomessage: event.id,
    sessionid: event.sessionid,
    userid: event.userid,
    priority: event.priority,
    deliverymode: event.deliverymode,
    datacontenttype: event.datacontenttype,
  };
  for (const [name, value] of Object.entries(expect)) {
    if (String(reply[name]) !== String(value)) wrong.push(`${name}: ${JSON.stringify(reply[name])} != ${JSON.stringify(value)}`);
  }
  if (answer.topic !== event.replytopic) wrong.push(`arrived on ${answer.topic}`);
  if (properties.contentType !== event.datacontenttype) wrong.push(`Content Type ${properties.contentType}`);
  if (reply.id === event.id || !/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(reply.id)) wrong.push(`id ${reply.id}`);
  if (reply.replytopic !== undefined) wrong.push(`replytopic ${reply.replytopic}`);
  if (Buffer.compare(answer.payload, Buffer.from(event.data)) !== 0) wrong.push("data");
  if (wrong.length) fail(`reply to ${JSON.stringify(event)}:\n  ${wrong.join("\n  ")}`);
}

async function roundTrip(event) {
  const message = MQTT.binary(event);
  checkReply(event, await exchange(event.targettopic, message.body, publishOptions(message), event.replytopic));
}

// A valid request's user properties, as hand-written rows change them; each row has a reply
// topic of its own.
function base(row) {
  return {
    specversion: "1.0",
    id: crypto.randomUUID(),
    source: "/t",
    type: "stock.query",
    targettopic: `${TARGET}/hostile`,
    replytopic: `${REPLIES}/hostile-${row}`,
    sessionid: "6b1e3f4c-2a5d-4e8f-9a1b-0c2d3e4f5a6b",
    priority: "1",
    deliverymode: "0",
  };
}
const id = "01a2a9ef-93ec-7c42-9aa2-b0fcb16055d2";
const without = (name) => (p) => { delete p[name]; };
const set = (name, value) => (p) => { p[name] = value; };
// [name, change to the user properties, reason the refusal must hold, Content Type]
const REFUSED = [
  ["id missing", without("id"), "id: the required attribute is missing"],
  ["source missing", without("source"), "source: the required attribute is missing"],
  ["sessionid missing", without("sessionid"), "sessionid: the required attribute is missing"],
  ["priority missing", without("priority"), "priority: the required attribute is missing"],
  ["type missing", without("type"), "type: the required attribute is missing"],
  ["source empty", set("source", ""), "source (\"source\"): the value is not a non-empty URI-reference"],
  ["id repeated", set("id", [id, id]), "id (\"id\"): the attribute was given twice"],
  ["type repeated", set("type", ["stock.query", "stock.other"]), "type (\"type\"): the attribute was given twice"],
  ["replytopic repeated", (p) => { p.replytopic = [p.replytopic, `${REPLIES}/elsewhere`]; }, "replytopic (\"replytopic\"): the attribute was given twice"],
  ["identifier in upper case", set("id", id.toUpperCase()), "id (\"id\"): the value is not an identifier in canonical form"],
  ["identifier in braces", set("id", `{${id}}`), "id (\"id\"): the value is not an identifier in canonical form"],
  ["identifier cut", set("id", id.slice(0, 30)), "id (\"id\"): the value is not an identifier in canonical form"],
  ["session identifier not canonical", set("sessionid", "6B1E3F4C-2A5D-4E8F-9A1B-0C2D3E4F5A6B"), "sessionid (\"sessionid\"): the value is not an identifier in canonical form"],
  ["related message not an identifier", set("relatedtomessage", "xyz"), "relatedtomessage (\"relatedtomessage\"): the value is not an identifier in canonical form"],
  ["specversion 0.3", set("specversion", "0.3"), "specversion (\"specversion\"): the version is not 1.0"],
  ["specversion 1.0.0", set("specversion", "1.0.0"), "specversion (\"specversion\"): the version is not 1.0"],
  ["bad attribute name", set("user_id", "x"), "attribute (\"user_id\"): the name is not an attribute name"],
  ["attribute name in upper case", set("Type", "x"), "attribute (\"Type\"): the name is not an attribute name"],
  ["priority not an Integer", set("priority", "01"), "priority (\"priority\"): byte 0x31 ('1') at offset 1 does not fit a CloudEvents Integer"],
  ["priority out of range", set("priority", "7"), "priority: the priority is not 0, 1 or 2"],
  ["delivery mode past 32 bits", set("deliverymode", "2147483648"), "deliverymode (\"deliverymode\"): the value is not a CloudEvents Integer"],
  ["time not RFC 3339", set("time", "yesterday"), "time (\"time\"): the value is not an RFC 3339 timestamp"],
  ["source not a URI-reference", set("source", "a b"), "source (\"source\"): the value is not a non-empty URI-reference"],
  ["user over 255 bytes", set("userid", "u".repeat(300)), "user: the text is longer than 255 bytes"],
  ["type over 255 bytes", set("type", "t".repeat(300)), "message type: the text is longer than 255 bytes"],
  ["reply topic over 255 bytes", (p) => { p.replytopic = `${REPLIES}/${"r".repeat(300)}`; }, "reply topic: the text is longer than 255 bytes"],
  ["two content types that differ", set("datacontenttype", "text/plain"), "datacontenttype (\"Content Type\"): the attribute was given twice", "application/json"],
  ["a structured-mode event", (p) => { for (const k of Object.keys(p)) if (k !== "replytopic") delete p[k]; }, "specversion: the required attribute is missing", "application/cloudevents+json"],
];
// Valid but unanswerable: the worker refuses each in its log only.
const UNANSWERABLE = [
  ["no reply topic", without("replytopic"), "reply topic: none given, there is nowhere to answer"],
  ["a '+' in the reply topic", set("replytopic", `${REPLIES}/+`), "reply topic: '+' and '#' are MQTT wildcards, no message can be published there"],
  ["a '#' reply topic", set("replytopic", `${REPLIES}/#`), "reply topic: '+' and '#' are MQTT wildcards, no message can be published there"],
];
// What the binding cannot carry: mosquitto closes the connection of the client that sends it,
// and the request never reaches the worker.
const UNCARRIED = [
  ["a tab in the user", set("userid", "op\terator")],
  ["U+0085 in the type", set("type", "stock\u0085query")],
  ["NUL in the source", set("source", "/t\u0000")],
  ["0x7F in the reply topic", (p) => { p.replytopic += "\u007f"; }],
];

function hostile(row, change) {
  const properties = base(row);
  change(properties);
  return properties;
}

async function stillServing(name) {
  const event = randomEvent(-1);
  const message = MQTT.binary(event);
  const answer = await exchange(event.targettopic, message.body, publishOptions(message), event.replytopic);
  if (answer === null) fail(`after "${name}": the worker no longer answers`);
  checkReply(event, answer);
}

async function main() {
  client = await connect();
  client.on("message", (topic, payload, packet) => {
    const take = waiting.get(topic);
    if (take) take({ topic, payload, packet });
    else fail(`an answer no request waits for, on ${topic}: ${payload.toString("utf8").slice(0, 200)}`);
  });
  await new Promise((resolve, reject) => client.subscribe(`${REPLIES}/#`, { qos: 0 }, (e) => (e ? reject(e) : resolve())));

  let roundTripNs = 0n;
  for (let i = 0; i < roundTrips; ++i) {
    const event = randomEvent(i);
    const started = process.hrtime.bigint();
    await roundTrip(event);
    roundTripNs += process.hrtime.bigint() - started;
  }
  console.log(`events client: ${roundTrips} round trips, 0 mismatches, ` +
    `${roundTrips ? roundTripNs / BigInt(roundTrips) : 0} ns per round trip`);

  let row = 0;
  for (const [name, change, reason, contentType] of REFUSED) {
    const properties = hostile(++row, change);
    const replyTopic = Array.isArray(properties.replytopic) ? properties.replytopic[0] : properties.replytopic;
    const options = { qos: 0, properties: { userProperties: properties } };
    if (contentType) options.properties.contentType = contentType;
    const answer = await exchange(`${TARGET}/hostile`, "bolts", options, replyTopic);
    if (answer === null) fail(`hostile row "${name}": no answer within 5 s`);
    const text = answer.payload.toString("utf8");
    const first = text.split("\n")[0];
    if (!first.startsWith("refused: ") || !first.includes(reason)) fail(`hostile row "${name}": ${JSON.stringify(text)}, not refused for ${JSON.stringify(reason)}`);
    await stillServing(name);
    console.log(`events client: refused "${name}": ${first.slice("refused: ".length)}`);
  }
  for (const [name, change, reason] of UNANSWERABLE) {
    client.publish(`${TARGET}/hostile`, "bolts", { qos: 0, properties: { userProperties: hostile(++row, change) } });
    await stillServing(name);
    console.log(`events client: unanswerable: ${reason}`);
  }
  for (const [name, change] of UNCARRIED) {
    // On a connection of its own, which the broker closes.
    const sender = await connect();
    const closed = new Promise((resolve) => sender.once("close", resolve));
    sender.publish(`${TARGET}/hostile`, "bolts", { qos: 0, properties: { userProperties: hostile(++row, change) } });
    const timer = setTimeout(() => fail(`"${name}": the broker kept the connection that sent it`), 5000);
    await closed;
    clearTimeout(timer);
    sender.end(true);
    await stillServing(name);
    console.log(`events client: not carried "${name}": the broker closed the sender's connection`);
  }
  await new Promise((resolve) => client.end(false, {}, resolve));
}

main().catch((e) => fail(e.stack || String(e)));
