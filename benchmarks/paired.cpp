// The paired runner (see paired.h) and the figures judged by its ratios.
#include "paired.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "support.h"

namespace quillnote {
namespace bench {

namespace {

struct Subject {
  std::string group, subject;
  std::function<void(Batch&)> body;
  std::int64_t arg;
};

std::vector<Subject>& registry() {
  static std::vector<Subject> subjects;
  return subjects;
}

// One batch of `iterations`; the seconds per operation. Sets error if the body reported one.
double runBatch(const Subject& subject, std::uint64_t iterations, std::string& error) {
  Batch batch(iterations, subject.arg);
  subject.body(batch);
  if (!batch.error().empty()) error = batch.error();
  return batch.seconds() / static_cast<double>(iterations);
}

// The iterations that make one batch last at least `target` seconds.
std::uint64_t calibrate(const Subject& subject, double target, std::string& error) {
  std::uint64_t iterations = 1;
  for (;;) {
    const double perOperation = runBatch(subject, iterations, error);
    if (!error.empty()) return iterations;
    const double elapsed = perOperation * static_cast<double>(iterations);
    if (elapsed >= target || iterations >= (std::uint64_t{1} << 30)) return iterations;
    const double wanted = elapsed > 0 ? target / perOperation * 1.2 : iterations * 10.0;
    iterations = std::max(iterations * 2,
                          std::min(iterations * 100, static_cast<std::uint64_t>(wanted) + 1));
  }
}

PairResult measure(const Subject& ours, const Subject& other, const PairedOptions& options) {
  PairResult result;
  result.group = other.group;
  result.ours = ours.subject;
  result.other = other.subject;
  const double target = options.batchMs / 1000.0;
  const std::uint64_t oursIterations = calibrate(ours, target, result.error);
  const std::uint64_t otherIterations = calibrate(other, target, result.error);
  for (int i = 0; i < options.samples && result.error.empty(); ++i) {
    double a, b;
    if (i % 2 == 0) {  // the order alternates, so neither side always runs on a warm cache
      a = runBatch(ours, oursIterations, result.error);
      b = runBatch(other, otherIterations, result.error);
    } else {
      b = runBatch(other, otherIterations, result.error);
      a = runBatch(ours, oursIterations, result.error);
    }
    result.oursSeconds.push_back(a);
    result.otherSeconds.push_back(b);
  }
  return result;
}

// The q-quantile of values (linear between neighbours); values need not be sorted.
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return values[below] + (values[above] - values[below]) * fraction;
}

std::vector<double> ratios(const PairResult& pair, bool inverse) {
  std::vector<double> values;
  for (std::size_t i = 0; i < pair.oursSeconds.size(); ++i)
    values.push_back(inverse ? pair.oursSeconds[i] / pair.otherSeconds[i]
                             : pair.otherSeconds[i] / pair.oursSeconds[i]);
  return values;
}

std::vector<double> differences(const PairResult& pair) {
  std::vector<double> values;
  for (std::size_t i = 0; i < pair.oursSeconds.size(); ++i)
    values.push_back((pair.otherSeconds[i] - pair.oursSeconds[i]) * 1e9);
  return values;
}

}  // namespace

bool registerPaired(const std::string& group, const std::string& subject,
                    std::function<void(Batch&)> body, std::int64_t arg) {
  registry().push_back(Subject{group, subject, std::move(body), arg});
  return true;
}

int coresOfRun() {
  int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) cores = std::min(cores, CPU_COUNT(&mask));
  return std::max(1, cores);
}

std::vector<int> scalingThreads() {
  const int cores = coresOfRun();
  std::set<int> counts = {cores};
  for (int threads : {1, 2, 4, 8})
    if (threads <= cores) counts.insert(threads);
  return {counts.begin(), counts.end()};
}

void applyScalingThreads(benchmark::internal::Benchmark* benchmark) {
  for (int threads : scalingThreads()) benchmark->Threads(threads);
}

void applyPeerThreads(benchmark::internal::Benchmark* benchmark) {
  benchmark->Threads(1);
  if (coresOfRun() >= 8) benchmark->Threads(8);
}

std::vector<PairResult> runPairs(const PairedOptions& options) {
  std::vector<PairResult> results;
  const std::vector<Subject>& subjects = registry();
  std::printf(
      "\n### Paired ratios\n\nPaired: %d samples per pair, batches of at least %.2f ms, ours and "
      "the other "
      "alternating (order swapped every sample). Ratio: other / ours per sample.\n\n",
      options.samples, options.batchMs);
  std::printf(
      "| case | ours | other | ours median ns | other median ns | ratio median | p10 | p90 | "
      "difference median ns |\n|---|---|---|---:|---:|---:|---:|---:|---:|\n");
  auto print = [](const PairResult& pair) {
    if (!pair.error.empty()) {
      std::printf("| %s | %s | %s | error: %s | | | | | |\n", pair.group.c_str(), pair.ours.c_str(),
                  pair.other.c_str(), pair.error.c_str());
      return;
    }
    const std::vector<double> values = ratios(pair, false);
    std::printf("| %s | %s | %s | %.1f | %.1f | %.3f | %.3f | %.3f | %.1f |\n", pair.group.c_str(),
                pair.ours.c_str(), pair.other.c_str(), quantile(pair.oursSeconds, 0.5) * 1e9,
                quantile(pair.otherSeconds, 0.5) * 1e9, quantile(values, 0.5),
                quantile(values, 0.1), quantile(values, 0.9), quantile(differences(pair), 0.5));
    std::fflush(stdout);
  };
  // The filter is a comma-separated list; a group is run when its name contains any item.
  auto wanted = [&options](const std::string& group) {
    if (options.filter.empty()) return true;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = options.filter.find(',', start);
      const std::string item = options.filter.substr(start, comma - start);
      if (!item.empty() && group.find(item) != std::string::npos) return true;
      if (comma == std::string::npos) return false;
      start = comma + 1;
    }
  };
  for (const Subject& ours : subjects) {
    if (!wanted(ours.group)) continue;
    if (ours.subject == "quillnote") {
      for (const Subject& other : subjects) {
        if (&other == &ours || other.group != ours.group) continue;
        results.push_back(measure(ours, other, options));
        print(results.back());
      }
    }
  }
  return results;
}

namespace {

const PairResult* findPair(const std::vector<PairResult>& pairs, const std::string& group,
                           const std::string& other) {
  for (const PairResult& pair : pairs)
    if (pair.group == group && pair.other == other && pair.error.empty() &&
        !pair.oursSeconds.empty())
      return &pair;
  return nullptr;
}

// The peer of a group with the lowest median ratio: the fastest one.
const PairResult* fastestPeer(const std::vector<PairResult>& pairs, const std::string& group) {
  const PairResult* best = nullptr;
  double bestRatio = 0;
  for (const PairResult& pair : pairs) {
    if (pair.group != group || !pair.error.empty() || pair.other.rfind("floor", 0) == 0 ||
        pair.oursSeconds.empty())
      continue;
    const double ratio = quantile(ratios(pair, false), 0.5);
    if (best == nullptr || ratio < bestRatio) {
      best = &pair;
      bestRatio = ratio;
    }
  }
  return best;
}

std::string floorOf(const std::vector<PairResult>& pairs, const std::string& group) {
  for (const PairResult& pair : pairs)
    if (pair.group == group && pair.other.rfind("floor", 0) == 0) return pair.other;
  return "floor";
}

}  // namespace

bool printPairedFigures(const std::vector<PairResult>& pairs,
                        const std::vector<MemoryResult>& memory, const AbsoluteMedians& absolute) {
  bool complete = true;
  const int cores = scalingThreads().back();
  // Per-thread time on every core over the time on one thread, from Google Benchmark's
  // interleaved medians (paired.h says why not from pairs).
  auto scaling = [&](const std::string& what, const std::string& group, const std::string& subject,
                     double goal) {
    const auto one = absolute.find({group, subject});
    const auto all = absolute.find({group + ", " + std::to_string(cores) + " threads", subject});
    if (cores == 1) return;  // no row on more threads
    if (one == absolute.end() || all == absolute.end() || one->second <= 0) {
      std::printf("| %s | not run | | | | |\n", what.c_str());
      complete = false;
      return;
    }
    const double ratio = all->second / one->second;
    char goalText[32] = "";
    if (goal > 0) std::snprintf(goalText, sizeof goalText, "<= %.2f", goal);
    std::printf("| %s | %.3f | | | %s | %s |\n", what.c_str(), ratio, goalText,
                goal > 0 ? (ratio <= goal ? "met" : "NOT MET") : "");
  };
  std::printf(
      "\n### Figures\n\nFigures, from the paired ratios: median of the per-sample ratios, with the "
      "10th and "
      "90th percentile.\n\n| figure | median | p10 | p90 | goal | |\n"
      "|---|---:|---:|---:|---:|---|\n");
  // kind: 'r' other / ours, 'i' ours / other, 'd' other - ours in ns.
  auto line = [&](const std::string& what, const PairResult* pair, char kind, bool atMost,
                  double goal) {
    const char* relation = atMost ? "<=" : ">=";
    if (pair == nullptr) {
      if (goal > 0)
        std::printf("| %s | not run | | | %s %.2f | NOT MET |\n", what.c_str(), relation, goal);
      else
        std::printf("| %s | not run | | | | |\n", what.c_str());
      complete = false;
      return;
    }
    const std::vector<double> values =
        kind == 'd' ? differences(*pair) : ratios(*pair, kind == 'i');
    const double median = quantile(values, 0.5);
    const char* verdict = "";
    if (goal > 0) verdict = (atMost ? median <= goal : median >= goal) ? "met" : "NOT MET";
    char goalText[32] = "";
    if (goal > 0) std::snprintf(goalText, sizeof goalText, "%s %.2f", relation, goal);
    std::printf("| %s | %.3f | %.3f | %.3f | %s | %s |\n", what.c_str(), median,
                quantile(values, 0.1), quantile(values, 0.9), goalText, verdict);
  };
  for (const char* group : {"Build", "Clone"}) {
    const PairResult* peer = fastestPeer(pairs, group);
    const std::string name = std::string(group) == "Build" ? "build" : "clone";
    line("fastest peer " + name + " / " + name + (peer ? " (" + peer->other + ")" : ""), peer, 'r',
         false, name == "build" ? 13 : 15);
    line(name + " / its floor (" + floorOf(pairs, group) + ")",
         findPair(pairs, group, floorOf(pairs, group)), 'i', true, name == "build" ? 1.15 : 1.1);
  }
  line("makeMessage / its floor (" + floorOf(pairs, "Shared build") + ")",
       findPair(pairs, "Shared build", floorOf(pairs, "Shared build")), 'i', true, 0);
  line("identifier / its floor (" + floorOf(pairs, "Identifier") + ")",
       findPair(pairs, "Identifier", floorOf(pairs, "Identifier")), 'i', true, 1.15);
  line("identifier text: chosen formatter / table",
       findPair(pairs, "Identifier text", "table (every processor)"), 'i', true, 0);
  // Today against each before side, through the drivers: time of today's over the side's. The
  // goals are those set against 1.1 when it was the release before, and against 1.2 for what
  // 1.3 changed on purpose (the printer; forEachField's walk, now compiled into the library).
  struct Against {
    const char* operation;
    const char* what;
    double goalOf11;
    double goalOf12;
  };
  static const Against kAgainst[] = {
      {"Identifier", "identifier", 0.95, 0},
      {"Build", "build", 0, 0},
      {"Shared build", "shared build", 0.88, 0},
      {"Clone", "clone", 0, 0},
      {"Reply", "replyTo", 0.85, 0},
      {"Print message", "operator<<", 0.70, 0.85},
      {"Print, user of 1 KB", "operator<<, user of 1 KB", 0, 0},
      {"Print, user of 10 KB", "operator<<, user of 10 KB", 0, 0},
      {"Print readable", "operator<< readable", 0, 0},
      {"Print readable, ASCII user of 300 B", "operator<< readable, ASCII user of 300 B", 0, 0},
      {"Print readable, Latin and CJK user of 300 B",
       "operator<< readable, Latin and CJK user of 300 B", 0, 0},
      {"Receive", "received message", 0.60, 0},
      {"Validate record", "validate", 0, 0},
      {"Validate 255 bytes", "validateTopic, 255 bytes", 0, 0},
      {"Each field", "forEachField on a message", 0, 0.85},
      {"Each field of a record", "forEachField on a record", 0, 1.05},
      {"Header fields of a record", "header-safe forEachField, light visitor", 0, 0},
      {"Validate strict", "validateStrict", 0, 0},
      {"Header-safe read 1 KiB, 5%", "header-safe setField, 1 KiB, 5% escaped", 0, 0},
      {"Header-safe read 1 KiB, 50%", "header-safe setField, 1 KiB, 50% escaped", 0, 0},
      {"Header-safe walk 1 KiB user, 5%", "header-safe forEachField, 1 KiB user, 5%", 0, 0},
      {"Header-safe walk 1 KiB user, 50%", "header-safe forEachField, 1 KiB user, 50%", 0, 0},
  };
  std::set<std::string> before;
  for (const PairResult& pair : pairs)
    if (pair.group.size() > std::strlen(kAgainstReleases) &&
        pair.group.compare(pair.group.size() - std::strlen(kAgainstReleases), std::string::npos,
                           kAgainstReleases) == 0)
      before.insert(pair.other);
  for (const std::string& side : before)
    for (const Against& against : kAgainst) {
      const std::string group = against.operation + std::string(kAgainstReleases);
      const PairResult* pair = findPair(pairs, group, side);
      // A release older than the operation has no pair of it, while today's renamed copy does.
      if (pair == nullptr && findPair(pairs, group, "today's build, renamed copy") != nullptr)
        continue;
      line(std::string(against.what) + " / " + side + "'s", pair, 'i', true,
           side == "release 1.1.0"   ? against.goalOf11
           : side == "release 1.2.0" ? against.goalOf12
                                     : 0);
    }
  scaling("identifier per thread, every core (" + std::to_string(cores) + ") / 1 thread",
          "Identifier", "quillnote", 1.5);
  scaling("identifier floor per thread, every core / 1 thread (the machine's own scaling)",
          "Identifier", floorOf(pairs, "Identifier"), 0);
  line("thread start, first identifier, join / thread start and join",
       findPair(pairs, "Thread's first identifier", "floor: thread start and join"), 'i', true, 0);
  {
    // The difference is ours minus the floor: reported in ns with the same quantiles.
    const PairResult* pair =
        findPair(pairs, "Thread's first identifier", "floor: thread start and join");
    if (pair != nullptr) {
      std::vector<double> added;
      for (double value : differences(*pair)) added.push_back(-value);
      const double median = quantile(added, 0.5);
      std::printf("| thread's first identifier, ns added | %.0f | %.0f | %.0f | <= 5000 | %s |\n",
                  median, quantile(added, 0.1), quantile(added, 0.9),
                  median <= 5000 ? "met" : "NOT MET");
    } else {
      complete = false;
    }
  }
  line("boost random_generator / identifier",
       findPair(pairs, "Identifier", "boost random_generator"), 'r', false, 10);
  line("proton uuid::random / identifier",
       findPair(pairs, "Identifier", "proton uuid::random().str()"), 'r', false, 15);
  // 2 against the branch-free loop is the earlier goal of 8 against an early-exit loop, which is
  // about 4 times slower than the branch-free one at 255 bytes (g++ -O3).
  line("plain loop / validateTopic, 255 bytes", findPair(pairs, "Validate 255 bytes", "plain loop"),
       'r', false, 2);
  line("plain loop / validateTopic, 20 bytes", findPair(pairs, "Validate 20 bytes", "plain loop"),
       'r', false, 1);
  // The helpers against what a component writes by hand: replyTo no slower than the same record
  // built by hand.
  line("reply by hand / replyTo", findPair(pairs, "Reply", "by hand"), 'r', false, 1.0);
  line("replyTo / its floor (" + floorOf(pairs, "Reply") + ")",
       findPair(pairs, "Reply", floorOf(pairs, "Reply")), 'i', true, 0);
  // The receive side: a received message against what a receiver wrote before it (build, which
  // generates two identifiers, then set the received ones) and against its floor. The releases
  // against theirs, no goal here: a commit's ratios are compared with another's.
  line("received message / build, then setMessageId and setSessionId",
       findPair(pairs, "Receive", "build, then setMessageId and setSessionId"), 'i', true, 0.6);
  line("received message / its floor (" + floorOf(pairs, "Receive") + ")",
       findPair(pairs, "Receive", floorOf(pairs, "Receive")), 'i', true, 1.15);
  // A record whose related message others hold (replyTo's record while the request lives on)
  // against one without a link beside a copy of the pointer: the link's own cost and no more.
  line("record with a shared link / no link and a copy of the pointer",
       findPair(pairs, "Record release", "floor: no link, and a copy of the pointer"), 'i', true,
       1.05);
  // Whole records across text transports: the header-safe walk of a record with nothing to
  // escape against the plain walk, and the reader against setField field by field.
  line("header-safe forEachField / plain forEachField, std::string visitor",
       findPair(pairs, "Header fields", "plain forEachField"), 'i', true, 1.15);
  line("header-safe forEachField / plain forEachField, light visitor",
       findPair(pairs, "Header fields, light visitor", "plain forEachField"), 'i', true, 1.15);
  line("RecordReader / emptyRecord, then nine setField",
       findPair(pairs, "Read record", "emptyRecord, then nine setField"), 'i', true, 1.15);
  for (const char* group : {"Release message", "Release reply, request lives on",
                            "Release reply and request", "Release chain of 64"}) {
    line(std::string(group) + " / its floor (" + floorOf(pairs, group) + ")",
         findPair(pairs, group, floorOf(pairs, group)), 'i', true, 0);
  }
  line("four validators by hand / validate",
       findPair(pairs, "Validate record", "four validators by hand"), 'r', false, 0);
  line("printing by hand / operator<<", findPair(pairs, "Print message", "by hand"), 'r', false, 0);
  line("operator<< / its floor (" + floorOf(pairs, "Print message") + ")",
       findPair(pairs, "Print message", floorOf(pairs, "Print message")), 'i', true, 0);
  for (const char* group : {"Clone of one shared message", "Build", "Clone", "Read"})
    scaling(std::string(group) + ", per thread on every core / 1 thread", group, "quillnote", 0);
  // Memory: ours against the leanest peer (the least total bytes a message) and the fastest
  // build peer, from the memory table.
  const PairResult* buildPeer = fastestPeer(pairs, "Build");
  const MemoryResult* ours = nullptr;
  const MemoryResult* leanest = nullptr;
  const MemoryResult* fastest = nullptr;
  for (const MemoryResult& result : memory) {
    if (result.subject == "quillnote") {
      ours = &result;
    } else if (result.subject.rfind("floor", 0) != 0) {
      if (leanest == nullptr || result.totalBytes() < leanest->totalBytes()) leanest = &result;
      if (buildPeer != nullptr && result.subject == buildPeer->other) fastest = &result;
    }
  }
  for (const MemoryResult* peer : {leanest, fastest}) {
    const char* which = peer == leanest ? "leanest" : "fastest";
    if (ours != nullptr && peer != nullptr && peer->totalBytes() > 0) {
      const double ratio = ours->totalBytes() / peer->totalBytes();
      std::printf(
          "| memory per message / %s peer's (%s), heap and held bytes | %.3f | | | <= 1.10 | %s "
          "|\n",
          which, peer->subject.c_str(), ratio, ratio <= 1.10 ? "met" : "NOT MET");
    } else {
      std::printf("| memory per message / %s peer's | not run | | | <= 1.10 | NOT MET |\n", which);
      complete = false;
    }
  }
  return complete;
}

}  // namespace bench
}  // namespace quillnote
