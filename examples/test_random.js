// The seeded generator the Node ends of the CloudEvents tests share (sdk_interop.js,
// http_gateway/gateway_client.js, mqtt_bridge/events_client.js): the same seed gives the same
// events, so that a failure can be replayed.
"use strict";

function seeded(seed) {
  let state = seed;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const pick = (items) => items[Math.floor(random() * items.length)];
  return { random, pick };
}

module.exports = { seeded };
