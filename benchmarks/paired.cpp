// The paired runner (see paired.h) and the figures judged by its ratios.
#include "paired.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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
  std::vector<int> threads;
};

std::vector<Subject>& registry() {
  static std::vector<Subject> subjects;
  return subjects;
}

// A fixed set of threads that run one job at a time, so that multi-threaded batches do not pay
// for starting threads and each thread's identifier state is set up once.
class Workers {
 public:
  explicit Workers(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { loop(i); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs job(i) on threads 0..count-1 at once and waits for all of them.
  void run(int count, const std::function<void(int)>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    active_ = count;
    pending_ = count;
    ++generation_;
    wake_.notify_all();
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
  }

 private:
  void loop(int index) {
    unsigned seen = 0;
    for (;;) {
      const std::function<void(int)>* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (stopping_) return;
        if (index >= active_) continue;
        job = job_;
      }
      (*job)(index);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int active_ = 0, pending_ = 0;
  unsigned generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

Workers& workers() {
  static Workers pool(scalingThreads().back());  // the counts are sorted
  return pool;
}

// One batch of `iterations` on `threads` threads; the seconds per operation on one thread (the
// mean over the threads, each timing its own loop). Sets error if the body reported one.
double runBatch(const Subject& subject, int threads, std::uint64_t iterations, std::string& error) {
  if (threads == 1) {
    Batch batch(iterations, subject.arg, 0, 1, nullptr);
    subject.body(batch);
    if (!batch.error().empty()) error = batch.error();
    return batch.seconds() / static_cast<double>(iterations);
  }
  std::atomic<int> arrived{0};
  std::vector<double> seconds(static_cast<std::size_t>(threads), 0.0);
  std::vector<std::string> errors(static_cast<std::size_t>(threads));
  const std::function<void(int)> job = [&](int index) {
    Batch batch(iterations, subject.arg, index, threads, [&] {
      arrived.fetch_add(1);
      while (arrived.load() < threads) std::this_thread::yield();
    });
    subject.body(batch);
    seconds[static_cast<std::size_t>(index)] = batch.seconds();
    errors[static_cast<std::size_t>(index)] = batch.error();
  };
  workers().run(threads, job);
  double sum = 0;
  for (int i = 0; i < threads; ++i) {
    sum += seconds[static_cast<std::size_t>(i)];
    if (!errors[static_cast<std::size_t>(i)].empty()) error = errors[static_cast<std::size_t>(i)];
  }
  return sum / threads / static_cast<double>(iterations);
}

// The iterations that make one batch last at least `target` seconds.
std::uint64_t calibrate(const Subject& subject, int threads, double target, std::string& error) {
  std::uint64_t iterations = 1;
  for (;;) {
    const double perOperation = runBatch(subject, threads, iterations, error);
    if (!error.empty()) return iterations;
    const double elapsed = perOperation * static_cast<double>(iterations);
    if (elapsed >= target || iterations >= (std::uint64_t{1} << 30)) return iterations;
    const double wanted = elapsed > 0 ? target / perOperation * 1.2 : iterations * 10.0;
    iterations = std::max(iterations * 2,
                          std::min(iterations * 100, static_cast<std::uint64_t>(wanted) + 1));
  }
}

PairResult measure(const Subject& ours, int oursThreads, const Subject& other, int otherThreads,
                   const PairedOptions& options) {
  PairResult result;
  result.group = other.group;
  result.ours = ours.subject;
  result.other = other.subject;
  result.threads = otherThreads;
  const double target = options.batchMs / 1000.0;
  const std::uint64_t oursIterations = calibrate(ours, oursThreads, target, result.error);
  const std::uint64_t otherIterations = calibrate(other, otherThreads, target, result.error);
  for (int i = 0; i < options.samples && result.error.empty(); ++i) {
    double a, b;
    if (i % 2 == 0) {  // the order alternates, so neither side always runs on a warm cache
      a = runBatch(ours, oursThreads, oursIterations, result.error);
      b = runBatch(other, otherThreads, otherIterations, result.error);
    } else {
      b = runBatch(other, otherThreads, otherIterations, result.error);
      a = runBatch(ours, oursThreads, oursIterations, result.error);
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

std::string groupLabel(const std::string& group, int threads) {
  return threads == 1 ? group : group + ", " + std::to_string(threads) + " threads";
}

}  // namespace

bool registerPaired(const std::string& group, const std::string& subject,
                    std::function<void(Batch&)> body, std::int64_t arg, std::vector<int> threads) {
  registry().push_back(Subject{group, subject, std::move(body), arg, std::move(threads)});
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
      "alternating (order swapped every sample). Ratio: other / ours per sample; for scaling "
      "rows, per-thread time on n threads / on 1.\n\n",
      options.samples, options.batchMs);
  std::printf(
      "| case | ours | other | ours median ns | other median ns | ratio median | p10 | p90 | "
      "difference median ns |\n|---|---|---|---:|---:|---:|---:|---:|---:|\n");
  auto print = [](const PairResult& pair) {
    if (!pair.error.empty()) {
      std::printf("| %s | %s | %s | error: %s | | | | | |\n",
                  groupLabel(pair.group, pair.threads).c_str(), pair.ours.c_str(),
                  pair.other.c_str(), pair.error.c_str());
      return;
    }
    const std::vector<double> values = ratios(pair, false);
    std::printf("| %s | %s | %s | %.1f | %.1f | %.3f | %.3f | %.3f | %.1f |\n",
                groupLabel(pair.group, pair.threads).c_str(), pair.ours.c_str(), pair.other.c_str(),
                quantile(pair.oursSeconds, 0.5) * 1e9, quantile(pair.otherSeconds, 0.5) * 1e9,
                quantile(values, 0.5), quantile(values, 0.1), quantile(values, 0.9),
                quantile(differences(pair), 0.5));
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
        results.push_back(measure(ours, 1, other, 1, options));
        print(results.back());
      }
    }
    for (int threads : ours.threads) {
      if (threads == 1 || !options.scaling) continue;
      results.push_back(measure(ours, 1, ours, threads, options));
      print(results.back());
    }
  }
  return results;
}

namespace {

const PairResult* findPair(const std::vector<PairResult>& pairs, const std::string& group,
                           const std::string& other, int threads) {
  for (const PairResult& pair : pairs)
    if (pair.group == group && pair.other == other && pair.threads == threads &&
        pair.error.empty() && !pair.oursSeconds.empty())
      return &pair;
  return nullptr;
}

// The peer of a group with the lowest median ratio: the fastest one.
const PairResult* fastestPeer(const std::vector<PairResult>& pairs, const std::string& group) {
  const PairResult* best = nullptr;
  double bestRatio = 0;
  for (const PairResult& pair : pairs) {
    if (pair.group != group || pair.threads != 1 || !pair.error.empty() ||
        pair.other.rfind("floor", 0) == 0 || pair.oursSeconds.empty())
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
    if (pair.group == group && pair.threads == 1 && pair.other.rfind("floor", 0) == 0)
      return pair.other;
  return "floor";
}

}  // namespace

bool printPairedFigures(const std::vector<PairResult>& pairs,
                        const std::vector<MemoryResult>& memory) {
  bool complete = true;
  const int cores = scalingThreads().back();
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
         findPair(pairs, group, floorOf(pairs, group), 1), 'i', true, name == "build" ? 1.15 : 1.1);
  }
  line("makeMessage / its floor (" + floorOf(pairs, "Shared build") + ")",
       findPair(pairs, "Shared build", floorOf(pairs, "Shared build"), 1), 'i', true, 0);
  line("identifier / its floor (" + floorOf(pairs, "Identifier") + ")",
       findPair(pairs, "Identifier", floorOf(pairs, "Identifier"), 1), 'i', true, 1.15);
  line("identifier text: chosen formatter / table",
       findPair(pairs, "Identifier text", "table (every processor)", 1), 'i', true, 0);
  // Today against each before side, through the drivers: time of today's over the side's. The
  // goals are those set against 1.1 when it was the release before.
  struct Against {
    const char* operation;
    const char* what;
    double goalOf11;
  };
  static const Against kAgainst[] = {
      {"Identifier", "identifier", 0.95},
      {"Build", "build", 0},
      {"Shared build", "shared build", 0.88},
      {"Clone", "clone", 0},
      {"Reply", "replyTo", 0.85},
      {"Print message", "operator<<", 0.70},
      {"Receive", "received message", 0.60},
      {"Validate record", "validate", 0},
      {"Validate 255 bytes", "validateTopic, 255 bytes", 0},
  };
  std::set<std::string> before;
  for (const PairResult& pair : pairs)
    if (pair.group.size() > std::strlen(kAgainstReleases) &&
        pair.group.compare(pair.group.size() - std::strlen(kAgainstReleases), std::string::npos,
                           kAgainstReleases) == 0)
      before.insert(pair.other);
  for (const std::string& side : before)
    for (const Against& against : kAgainst)
      line(std::string(against.what) + " / " + side + "'s",
           findPair(pairs, against.operation + std::string(kAgainstReleases), side, 1), 'i', true,
           side == "release 1.1.0" ? against.goalOf11 : 0);
  line("identifier per thread, every core (" + std::to_string(cores) + ") / 1 thread",
       findPair(pairs, "Identifier", "quillnote", cores), 'r', true, 1.5);
  line("identifier floor per thread, every core / 1 thread (the machine's own scaling)",
       findPair(pairs, "Identifier", floorOf(pairs, "Identifier"), cores), 'r', true, 0);
  line("thread start, first identifier, join / thread start and join",
       findPair(pairs, "Thread's first identifier", "floor: thread start and join", 1), 'i', true,
       0);
  {
    // The difference is ours minus the floor: reported in ns with the same quantiles.
    const PairResult* pair =
        findPair(pairs, "Thread's first identifier", "floor: thread start and join", 1);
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
       findPair(pairs, "Identifier", "boost random_generator", 1), 'r', false, 10);
  line("proton uuid::random / identifier",
       findPair(pairs, "Identifier", "proton uuid::random().str()", 1), 'r', false, 15);
  // 2 against the branch-free loop is the earlier goal of 8 against an early-exit loop, which is
  // about 4 times slower than the branch-free one at 255 bytes (g++ -O3).
  line("plain loop / validateTopic, 255 bytes",
       findPair(pairs, "Validate 255 bytes", "plain loop", 1), 'r', false, 2);
  line("plain loop / validateTopic, 20 bytes",
       findPair(pairs, "Validate 20 bytes", "plain loop", 1), 'r', false, 1);
  // The helpers against what a component writes by hand: replyTo no slower than the same record
  // built by hand.
  line("reply by hand / replyTo", findPair(pairs, "Reply", "by hand", 1), 'r', false, 1.0);
  line("replyTo / its floor (" + floorOf(pairs, "Reply") + ")",
       findPair(pairs, "Reply", floorOf(pairs, "Reply"), 1), 'i', true, 0);
  // The receive side: a received message against what a receiver wrote before it (build, which
  // generates two identifiers, then set the received ones) and against its floor. The releases
  // against theirs, no goal here: a commit's ratios are compared with another's.
  line("received message / build, then setMessageId and setSessionId",
       findPair(pairs, "Receive", "build, then setMessageId and setSessionId", 1), 'i', true, 0.6);
  line("received message / its floor (" + floorOf(pairs, "Receive") + ")",
       findPair(pairs, "Receive", floorOf(pairs, "Receive"), 1), 'i', true, 1.15);
  for (const char* group : {"Release message", "Release reply, request lives on",
                            "Release reply and request", "Release chain of 64"}) {
    line(std::string(group) + " / its floor (" + floorOf(pairs, group) + ")",
         findPair(pairs, group, floorOf(pairs, group), 1), 'i', true, 0);
  }
  line("four validators by hand / validate",
       findPair(pairs, "Validate record", "four validators by hand", 1), 'r', false, 0);
  line("printing by hand / operator<<", findPair(pairs, "Print message", "by hand", 1), 'r', false,
       0);
  line("operator<< / its floor (" + floorOf(pairs, "Print message") + ")",
       findPair(pairs, "Print message", floorOf(pairs, "Print message"), 1), 'i', true, 0);
  for (const char* group : {"Clone of one shared message", "Build", "Clone", "Read"}) {
    line(std::string(group) + ", per thread on every core / 1 thread",
         findPair(pairs, group, "quillnote", cores), 'r', true, 0);
  }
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
