// The worker: answers stock queries that arrive over NATS on "target://warehouse.stock" and the
// subjects below it. Each request is read as it was sent (nats_fields.h), checked with
// validateStrict, and answered with replyTo on its reply subject as it came, the reply checked
// before it is published; its payload is a receipt, the request as it arrived. A bad request is
// refused with its reason and the worker goes on (transport_common.h); a lost link is
// reconnected with back-off. It serves until SIGTERM or SIGINT, then prints its figures.
//   quillnote_nats_worker PORT [TIMED]   (TIMED: how many first requests the figures cover)
#include "nats_fields.h"

#include <nats/nats.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: quillnote_nats_worker PORT [TIMED]\n";
    return 2;
  }
  transport::stopOnSignals();
  int status = 1;
  try {
    const std::string name = transport::uniqueClientId("quillnote-worker");
    nats_bridge::Link link(argv[1], name, nats_bridge::kWorkerSubscription);
    std::cout << "worker: ready as " << name << std::endl;
    status = transport::serve(link, argc == 3 ? std::stol(argv[2]) : 0);
  } catch (const std::exception& e) {  // no server at the start, a link that cannot come back
    std::cerr << "worker: " << e.what() << '\n';
  }
  nats_Close();
  return status;
}
