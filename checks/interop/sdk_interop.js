// Interop with the official CloudEvents SDK, both ways, for each binding the SDK speaks: HTTP in
// binary and structured mode, Kafka and MQTT 5 in binary mode (the SDK's message form; no broker).
//   node sdk_interop.js QUILLNOTE_CE_INTEROP COUNT [SEED]
// C++ -> SDK: the C++ end writes COUNT random records as events; the SDK reads each one and every
// attribute and the data must be what the C++ end meant. SDK -> C++: the SDK writes COUNT random
// events; the C++ end reads each one and must give back every attribute and the data. HTTP header
// values go through examples/http_gateway/ce_http_bridge.js, since the SDK leaves them raw.
// Exits 1 on the first mismatch (printed with its line), after printing a count per direction.
"use strict";

const { execFileSync } = require("child_process");
const crypto = require("crypto");
const path = require("path");
const { CloudEvent, HTTP, Kafka, MQTT } = require("cloudevents");
const bridge = require(path.join(__dirname, "..", "..", "examples", "http_gateway", "ce_http_bridge.js"));

const [tool, countText, seedText] = process.argv.slice(2);
if (!tool || !countText) {
  console.error("usage: node sdk_interop.js QUILLNOTE_CE_INTEROP COUNT [SEED]");
  process.exit(2);
}
const count = Number(countText);
const seed = Number(seedText || 1);
const { random, pick } = require(path.join(__dirname, "..", "..", "examples", "test_random.js")).seeded(seed);

const PIECES = ["a", "Z", "7", " ", "%", "%41", "%2E", '"', "\\", "/", ".", ":", "-", "_", "+",
  "=", "&", "?", "#", "'", ",", ";", "<", ">", "{", "}", "é", "ß", "Ω", "日本", "😀", "\u200b",
  "\ufeff", "\u00a0"];
const CONTROLS = ["\t", "\u0001", "\u001f", "\u007f", "\u0085"];

function text(maxPieces, controls) {
  let out = "";
  const n = Math.floor(random() * (maxPieces + 1));
  for (let i = 0; i < n; ++i) out += controls && random() < 1 / 16 ? pick(CONTROLS) : pick(PIECES);
  return out;
}

function number() {
  if (random() < 0.25) return pick([0, 1, 2, -1, 2147483647, -2147483648, 10, -10]);
  return Math.floor(random() * 2001) - 1000;
}

function identifier() {
  const bytes = crypto.randomBytes(16);
  if (random() < 0.5) {  // time-ordered, as the library makes them
    const ms = BigInt(Date.now());
    for (let i = 0; i < 6; ++i) bytes[i] = Number((ms >> BigInt(8 * (5 - i))) & 0xffn);
    bytes[6] = (bytes[6] & 0x0f) | 0x70;
  } else {
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
  }
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = bytes.toString("hex");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// The attributes of an SDK event by name, as text (the data left out).
function attributesOf(event) {
  const out = {};
  for (const [name, value] of Object.entries(event)) {
    if (name === "data" || name === "data_base64" || value === undefined) continue;
    out[name] = String(value);
  }
  return out;
}

function dataOf(event) {
  if (event.data_base64 !== undefined) return Buffer.from(event.data_base64, "base64").toString("utf8");
  if (Buffer.isBuffer(event.data) || event.data instanceof Uint8Array) return Buffer.from(event.data).toString("utf8");
  return event.data === undefined ? "" : String(event.data);
}

// The SDK keeps a time as a JavaScript Date, to the millisecond: the C++ end writes the
// identifier's creation time to the nanosecond, so times are compared as instants at the SDK's
// precision.
function sameTime(a, b) {
  return a !== undefined && b !== undefined && new Date(a).toISOString() === new Date(b).toISOString();
}

function differences(got, expected) {
  const names = new Set([...Object.keys(got), ...Object.keys(expected)]);
  const out = [];
  for (const name of names) {
    if (name === "time" && sameTime(got[name], expected[name])) continue;
    if (got[name] !== expected[name]) out.push(`${name}: got ${JSON.stringify(got[name])}, expected ${JSON.stringify(expected[name])}`);
  }
  return out;
}

function fail(what, line, problems) {
  console.error(`${what}: mismatch\n  ${problems.join("\n  ")}\n  line: ${line}`);
  process.exit(1);
}

// What the SDK reads from a line the C++ end wrote.
const sdkRead = {
  http(line) {
    const headers = {};
    for (const [name, value] of line.headers) headers[name.toLowerCase()] = value;
    return HTTP.toEvent({ headers: bridge.decodeHeaders(headers), body: Buffer.from(line.body) });
  },
  "http-structured"(line) {
    return HTTP.toEvent({ headers: { "content-type": line.contentType }, body: line.body });
  },
  kafka(line) {
    const headers = {};
    for (const [name, value] of line.headers) headers[name] = value;
    return Kafka.toEvent({ headers, key: undefined, value: Buffer.from(line.body) });
  },
  mqtt(line) {
    const headers = {};
    for (const [name, value] of line.headers) headers[name] = value;
    // The SDK reads the content type from the user properties only; MQTT carries it in the
    // PUBLISH packet's Content Type, where the C++ end puts it.
    return MQTT.toEvent({ PUBLISH: { "Content Type": line.contentType }, headers, body: Buffer.from(line.body) });
  },
};

// A line for the C++ end from an SDK event, written by the SDK, and what the SDK itself reads
// back from the same message: what the C++ end must read (the SDK adds to what it writes, such as
// a JSON content type over HTTP when the event has none).
const sdkWrite = {
  http(event) {
    const message = HTTP.binary(event);
    return [{ headers: Object.entries(bridge.encodeHeaders(message.headers)), body: dataOf(event) },
      HTTP.toEvent(message)];
  },
  "http-structured"(event) {
    const message = HTTP.structured(event);
    return [{ contentType: message.headers["content-type"], body: String(message.body) },
      HTTP.toEvent(message)];
  },
  kafka(event) {
    const message = Kafka.binary(event);
    const headers = Object.entries(message.headers).filter(([, v]) => v !== undefined)
      .map(([n, v]) => [n, String(v)]);
    return [{ headers, body: dataOf(event) }, Kafka.toEvent(message)];
  },
  mqtt(event) {
    const message = MQTT.binary(event);
    const headers = Object.entries(message.headers).filter(([, v]) => v !== undefined)
      .map(([n, v]) => [n, String(v)]);
    return [{ headers, contentType: message.PUBLISH["Content Type"] || "", body: dataOf(event) },
      MQTT.toEvent(message)];
  },
};

function randomEvent(i, binding) {
  const controls = binding !== "mqtt";
  const attributes = {
    id: identifier(),
    type: text(6, controls) || "order.created",
    source: pick(["/orders/eu-1", "urn:quillnote:test", "https://example.com/a?b=c#d", "relative/path"]),
    sessionid: identifier(),
    priority: number(),
    deliverymode: number(),
  };
  for (const name of ["targettopic", "replytopic", "userid"]) {
    const value = text(6, controls);
    if (value) attributes[name] = value;
  }
  if (random() < 0.5) attributes.relatedtomessage = identifier();
  if (random() < 0.5) attributes.datacontenttype = "application/octet-stream";
  if (random() < 0.25) attributes.subject = text(4, controls) || "s";
  attributes.data = Buffer.from(`payload ${i}`);
  return new CloudEvent(attributes);
}

for (const binding of ["http", "http-structured", "kafka", "mqtt"]) {
  // C++ -> SDK
  const written = execFileSync(tool, ["write", binding, String(count), String(seed)],
    { encoding: "utf8", maxBuffer: 1 << 28 }).split("\n").filter(Boolean);
  for (const text of written) {
    const line = JSON.parse(text);
    const event = sdkRead[binding](line);
    const problems = differences(attributesOf(event), line.expect);
    if (dataOf(event) !== line.expectBody) problems.push(`data: got ${JSON.stringify(dataOf(event))}`);
    if (problems.length) fail(`${binding} C++ -> SDK`, text, problems);
  }
  console.log(`${binding}: C++ -> SDK ${written.length} events, 0 mismatches`);

  // SDK -> C++
  const events = [];
  for (let i = 0; i < count; ++i) events.push(randomEvent(i, binding));
  const sdkMessages = events.map((event) => sdkWrite[binding](event));
  const lines = sdkMessages.map(([line]) => JSON.stringify(line));
  const expected = sdkMessages.map(([, read]) => read);
  const answers = execFileSync(tool, ["read", binding], { input: lines.join("\n") + "\n", encoding: "utf8", maxBuffer: 1 << 28 })
    .split("\n").filter(Boolean);
  if (answers.length !== events.length) fail(`${binding} SDK -> C++`, "", [`${answers.length} answers for ${events.length} events`]);
  answers.forEach((text, i) => {
    const answer = JSON.parse(text);
    if (!answer.ok) fail(`${binding} SDK -> C++`, lines[i], [`refused: ${answer.reason}`]);
    const problems = differences(answer.attributes, attributesOf(expected[i]));
    if (answer.body !== dataOf(expected[i])) problems.push(`data: got ${JSON.stringify(answer.body)}`);
    if (problems.length) fail(`${binding} SDK -> C++`, lines[i], problems);
  });
  console.log(`${binding}: SDK -> C++ ${answers.length} events, 0 mismatches`);
}
