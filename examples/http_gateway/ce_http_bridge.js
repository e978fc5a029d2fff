// The CloudEvents JavaScript SDK (npm "cloudevents") writes and reads binary-mode HTTP header
// values as they are, while the HTTP binding (3.1.3.2) asks for them percent-encoded: a space, a
// double quote, a percent sign and every byte outside printable ASCII as %XX of its UTF-8. Node
// refuses to send a header with a character above U+00FF, changes others on the way, and a
// receiver that decodes (as the binding says it must) would turn a raw "50%41" into "50A". This
// bridge puts the SDK's headers into the binding's form before they are sent and back after they
// are received:
//   const { HTTP } = require("cloudevents");
//   const { encodeHeaders, decodeHeaders } = require("./ce_http_bridge");
//   const message = HTTP.binary(event);
//   fetch(url, { method: "POST", headers: encodeHeaders(message.headers), body: message.body });
//   const received = HTTP.toEvent({ headers: decodeHeaders(response.headers), body });
"use strict";

const PREFIX = "ce-";

// UTF-8 bytes of the value, each one that is not printable ASCII, or is ' ', '"' or '%', as %XX.
function encodeValue(value) {
  let out = "";
  for (const byte of Buffer.from(String(value), "utf8")) {
    if (byte > 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x25) out += String.fromCharCode(byte);
    else out += "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}

// The value a receiver takes: unquoted (RFC 7230 quoted-string) if it is in double quotes, then
// percent-decoded, then read as UTF-8. Throws on a bad escape or bad UTF-8 rather than guess.
function decodeValue(value) {
  let text = String(value);
  if (text.length >= 2 && text.startsWith('"') && text.endsWith('"')) {
    text = text.slice(1, -1).replace(/\\(.)/g, "$1");
  }
  const bytes = [];
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === "%") {
      const hex = text.slice(i + 1, i + 3);
      if (!/^[0-9A-Fa-f]{2}$/.test(hex)) throw new Error(`bad escape at ${i} in ${value}`);
      bytes.push(parseInt(hex, 16));
      i += 2;
    } else {
      bytes.push(...Buffer.from(text[i], "latin1"));
    }
  }
  return new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(Buffer.from(bytes));
}

function mapCe(headers, convert) {
  const out = {};
  for (const [name, value] of Object.entries(headers)) {
    if (value === undefined) continue;
    out[name] = name.toLowerCase().startsWith(PREFIX) ? convert(value) : value;
  }
  return out;
}

const encodeHeaders = (headers) => mapCe(headers, encodeValue);
const decodeHeaders = (headers) => mapCe(headers, decodeValue);

module.exports = { encodeValue, decodeValue, encodeHeaders, decodeHeaders };
