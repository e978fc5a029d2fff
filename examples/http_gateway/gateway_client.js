// The HTTP gateway's client in its test, written with the official CloudEvents SDK: ROUND_TRIPS
// random requests (binary and structured mode, with and without a reply topic), each answer
// checked as a reply to its request, then the hostile table over raw sockets, each row refused
// with its reason and followed by a request that must still be served; then 30 clients that
// trickle their requests while a fresh one is timed.
//   node gateway_client.js PORT ROUND_TRIPS
// Exits 1 at the first answer that is wrong, 0 when every one was right.
"use strict";

const http = require("http");
const net = require("net");
const crypto = require("crypto");
const path = require("path");
const { CloudEvent, HTTP } = require("cloudevents");
const bridge = require(path.join(__dirname, "ce_http_bridge.js"));

const port = Number(process.argv[2]);
const roundTrips = Number(process.argv[3] || 1000);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function fail(what) {
  console.error(`gateway client: ${what}`);
  process.exit(1);
}

const { random, pick } = require(path.join(__dirname, "..", "test_random.js")).seeded(7);

// Texts the system's rules accept: topics and types of printable ASCII, users of any UTF-8
// without controls (never wrapped in double quotes as a whole: behind cpp-httplib that shape is
// refused, see gateway.cpp).
function word(n) {
  let out = "";
  for (let i = 0; i < n; ++i) out += pick("abcxyz019._-/:%\"'#?".split(""));
  return out;
}
function user() {
  let out = "";
  const n = Math.floor(random() * 8);
  for (let i = 0; i < n; ++i) out += pick(["a", " ", "%", "%41", "\"", "é", "日本", "😀", "\u00a0", "+"]);
  if (out.length >= 2 && out.startsWith('"') && out.endsWith('"')) out += "x";
  return out;
}

function request(options, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method: "POST", path: "/", agent, ...options }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

function randomEvent(i) {
  const attributes = {
    id: crypto.randomUUID(),
    type: "order." + word(4).replace(/[%"'#?]/g, "x"),
    source: "/clients/gateway-test",
    targettopic: "target://orders/" + word(5),
    sessionid: crypto.randomUUID(),
    priority: Math.floor(random() * 3),
    deliverymode: 0,
    datacontenttype: "application/octet-stream",
    data: Buffer.from(`request ${i}`),
  };
  if (random() < 0.8) attributes.replytopic = "event://replies/" + word(5);
  const u = user();
  if (u) attributes.userid = u;
  return new CloudEvent(attributes);
}

// `fresh`: on a connection of its own, not the kept-alive one (whose server thread is already
// its own).
async function send(event, fresh = false) {
  const own = fresh ? { agent: false } : {};
  if (random() < 0.5) {
    const m = HTTP.binary(event);
    return request({ headers: bridge.encodeHeaders(m.headers), ...own }, m.body);
  }
  const m = HTTP.structured(event);
  return request({ headers: m.headers, ...own }, m.body);
}

function checkAnswer(event, answer) {
  if (!event.replytopic) {
    if (answer.status !== 202) fail(`no reply topic: status ${answer.status} ${answer.body}`);
    return;
  }
  if (answer.status !== 200) fail(`status ${answer.status}: ${answer.body} for ${JSON.stringify(event)}`);
  const reply = HTTP.toEvent({ headers: bridge.decodeHeaders(answer.headers), body: answer.body });
  const wrong = [];
  const expect = {
    type: event.type + ".reply",
    targettopic: event.replytopic,
    relatedtomessage: event.id,
    sessionid: event.sessionid,
    userid: event.userid,
    specversion: "1.0",
  };
  for (const [name, value] of Object.entries(expect)) {
    if (String(reply[name]) !== String(value)) wrong.push(`${name}: ${JSON.stringify(reply[name])} != ${JSON.stringify(value)}`);
  }
  if (reply.id === event.id || !/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(reply.id)) wrong.push(`id ${reply.id}`);
  if (reply.replytopic !== undefined) wrong.push(`replytopic ${reply.replytopic}`);
  if (Buffer.compare(Buffer.from(reply.data), Buffer.from(event.data)) !== 0) wrong.push("data");
  if (wrong.length) fail(`reply to ${JSON.stringify(event)}:\n  ${wrong.join("\n  ")}`);
}

// One raw request over a socket of its own: what no HTTP client library would send.
function raw(head, body = "") {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    const chunks = [];
    socket.on("data", (c) => chunks.push(c));
    socket.on("error", () => {});
    socket.on("close", () => resolve(Buffer.concat(chunks).toString("latin1")));
    socket.setTimeout(10000, () => socket.destroy());
    socket.write(`POST / HTTP/1.1\r\nHost: test\r\nConnection: close\r\n${head}Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
  });
}

const good = "ce-specversion: 1.0\r\nce-source: /t\r\nce-targettopic: target://orders\r\nce-type: order.made\r\nce-sessionid: 6b1e3f4c-2a5d-4e8f-9a1b-0c2d3e4f5a6b\r\nce-priority: 1\r\nce-deliverymode: 0\r\n";
const id = "ce-id: 01a2a9ef-93ec-7c42-9aa2-b0fcb16055d2\r\n";
const HOSTILE = [
  ["id missing", good, "id: the required attribute is missing"],
  ["id repeated", good + id + id, "given twice"],
  ["id repeated in another case", good + id + "CE-ID: 01a2a9ef-93ec-7c42-9aa2-b0fcb16055d3\r\n", "given twice"],
  ["type repeated", id + good + "ce-type: other\r\n", "given twice"],
  ["escape giving bad UTF-8", id + good + "ce-userid: a%C3%28\r\n", "userid"],
  ["escape giving a lone continuation byte", id + good + "ce-userid: %80\r\n", "userid"],
  ["quoted value", id + good + "ce-userid: \"abc\"\r\n", "quoted"],
  ["identifier in upper case", good + "ce-id: 01A2A9EF-93EC-7C42-9AA2-B0FCB16055D2\r\n", "id"],
  ["identifier cut", good + "ce-id: 01a2a9ef-93ec-7c42-9aa2\r\n", "id"],
  ["specversion 0.3", id + good.replace("1.0", "0.3"), "specversion"],
  ["bad attribute name", id + good + "ce-user_id: x\r\n", "user_id"],
  ["priority not an Integer", id + good.replace("ce-priority: 1", "ce-priority: 01"), "priority"],
  ["priority out of range", id + good.replace("ce-priority: 1", "ce-priority: 7"), "priority"],
  ["user over 255 bytes", id + good + `ce-userid: ${"u".repeat(300)}\r\n`, "user: the text is longer than 255 bytes"],
  ["topic with a space", id + good.replace("target://orders", "target://a%20b"), "target"],
  ["folded header line", id + good + "ce-userid: a\r\n  folded: b\r\n", "folded"],
  ["batch", id + good + "Content-Type: application/cloudevents-batch+json\r\n", "batch"],
  ["structured, not JSON", "Content-Type: application/cloudevents+json\r\n", "", "{\"id\": "],
  ["10,000 headers", id + good + Array.from({ length: 10000 }, (_, i) => `x-h${i}: v\r\n`).join(""), "headers"],
  ["a 10 MB header", id + good + `ce-userid: ${"x".repeat(10 * 1024 * 1024)}\r\n`, null],
];

async function main() {
  let roundTripNs = 0n;
  for (let i = 0; i < roundTrips; ++i) {
    const event = randomEvent(i);
    const started = process.hrtime.bigint();
    const answer = await send(event);
    roundTripNs += process.hrtime.bigint() - started;
    checkAnswer(event, answer);
  }
  console.log(`gateway client: ${roundTrips} round trips, every answer right, ` +
    `${roundTrips ? roundTripNs / BigInt(roundTrips) : 0} ns per round trip`);

  for (const [name, head, reason, body] of HOSTILE) {
    const answer = await raw(head, body || "");
    const status = Number((answer.match(/^HTTP\/1\.1 (\d+)/) || [])[1]);
    const text = answer.slice(answer.indexOf("\r\n\r\n") + 4);
    // The stack itself refuses a header line over its limit, before the service sees it.
    const refused = reason === null ? status >= 400 || answer === "" : status === 400 && text.includes(reason);
    if (!refused) fail(`hostile row "${name}": status ${status}, ${JSON.stringify(text.slice(0, 300))}`);
    const event = randomEvent(-1);
    checkAnswer(event, await send(event));
    console.log(`gateway client: refused "${name}": ${reason === null ? `status ${status || "closed"}` : text}`);
  }

  // 30 clients send a request one byte every half second; a fresh request must still be answered
  // at once.
  const tricklers = [];
  for (let i = 0; i < 30; ++i) {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("error", () => {});
    const text = `POST / HTTP/1.1\r\nHost: t\r\n${id}${good}Content-Length: 0\r\n\r\n`;
    let at = 0;
    const timer = setInterval(() => { if (at < text.length && !socket.destroyed) socket.write(text[at++]); }, 500);
    tricklers.push({ socket, timer });
  }
  await new Promise((r) => setTimeout(r, 1000));
  const started = process.hrtime.bigint();
  const event = randomEvent(-2);
  // Stalled, the service would answer only once the tricklers are gone: they stay for 20 s.
  // (With the stack's own pool, a thread per core, it is stalled: seen.)
  const stalled = setTimeout(() => fail("trickling clients stalled the service"), 20000);
  checkAnswer(event, await send(event, true));
  clearTimeout(stalled);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  for (const t of tricklers) { clearInterval(t.timer); t.socket.destroy(); }
  console.log(`gateway client: a fresh request answered in ${ms.toFixed(2)} ms while 30 clients trickled`);
  agent.destroy();
}

main().catch((e) => fail(e.stack || String(e)));
