// screen_rate_bench: the fast screener against its counting kernel alone, over the same
// tiles, in one process, side by side.
//
// For each size N x P a plane arena of P SNPs (Hardy-Weinberg genotypes, allele
// frequencies in [0.05, 0.5], N samples, half cases, no association) is filled in memory.
// Each repetition times, one after the other:
//   kernel  the counting kernel over every tile of the screen plan, run by run, range of
//           samples by range and row by row exactly as the screener visits them (rows and
//           partners past the gate);
//   screen  FastScreener::Screen over the same tiles, records and all.
// Both run on one thread unless --threads T is given, which adds a third case:
//   screen xT  the screen on T threads as a run does it: the run's executor hands out
//              the tiles and its ordered sink commits them in pair order.
// Its efficiency is its rate over T times the one-thread screen's; the CPU efficiency the
// same by pairs per CPU second of the process (both cases), which leaves out the time
// other processes of a shared machine take from the threads. Two more cases say where an
// all-core loss goes: the counting kernel alone over the same tiles on T threads (the
// run's executor, no statistics, no sink), and the host's ceiling: one small tile
// whose planes stay in the core's caches, counted over and over by one thread alone and
// then by T at once, the sum of the T rates over T times the one. A host that places two
// busy virtual processors on one physical core (or lowers the clock) lowers the ceiling
// (a screen that spends part of its time outside the kernel loses a little less than
// this loop when two share a core); the screen's efficiency is also printed over it.
// --host-share R prints R rounds of that ceiling alone, each thread's share, with the
// processor it ran on: two slowed to the very same share are two virtual processors on
// one core. With --threads the core clock is printed first, on one busy thread and per
// thread with T busy: a chain of dependent adds (one a cycle) per second of the thread's
// own CPU time.
// Medians over the repetitions are printed: pairs/s, pair-samples/s, the kernel's TSC
// ticks per word ANDed (4 x (case + control words) per pair) and screen / kernel.
// With --top N or --sample PAIRS each repetition also screens the same tiles keeping the
// N pairs of smallest full-test p-value, or sampling about PAIRS of all the plan's pairs
// for the QQ plot, in turn with the plain screen; the medians of each one's time over the
// plain screen's of the same repetition are printed. --tile-stride S screens every S-th
// tile only (the sample threshold stays set for the whole plan). --interaction 1 also
// screens the whole plan on T threads (one without --threads) with the interaction test
// at its default level (0.05 / pairs), in turn with the plain screen on as many threads
// (three turns each, the fastest kept): the median of the plain screen's time over the
// interaction screen's (its share of the plain rate) is printed, with the interaction
// screen's records.
//
//   screen_rate_bench [--sizes NxP,...] [--repeats R] [--threads T] [--kernel NAME]
//                     [--top N] [--sample PAIRS] [--tile-stride S] [--interaction 1]
//                     [--host-share R]

#include <sched.h>
#include <x86intrin.h>

#include <ctime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/chi_square.h"
#include "core/genotype_types.h"
#include "core/statistics.h"
#include "exec/tile_executor.h"
#include "report/console_log.h"
#include "screen/association_list.h"
#include "screen/ordered_sink.h"
#include "screen/fast/fast_screener.h"
#include "screen/fast/kernels/pair_kernels.h"
#include "screen/screen_plan.h"
#include "screen/top_collector.h"
#include "store/plane_arena.h"
#include "threads/parallel_for.h"

namespace pairscreen {
namespace {

using Clock = std::chrono::steady_clock;

struct Size {
  std::int32_t n;
  std::int32_t p;
};

struct Options {
  std::vector<Size> sizes = {{1000, 4000}, {2000, 4000}, {5000, 2000}, {20000, 1000}};
  int repeats = 5;
  int threads = 0;
  std::string kernel;
  int top = 0;
  double samplePairs = 0;
  int tileStride = 1;
  bool interaction = false;
  int hostShareRounds = 0;
};

[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr, "screen_rate_bench: %s\nUsage: screen_rate_bench [--sizes NxP,...] [--repeats R] "
               "[--threads T] [--kernel NAME] [--top N] [--sample PAIRS] [--tile-stride S] [--interaction 1] [--host-share R]\n", message);
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage("every option takes a value");
    const std::string value = argv[++i];
    if (arg == "--sizes") {
      options.sizes.clear();
      std::size_t start = 0;
      while (start < value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        const std::string item = value.substr(start, comma - start);
        const std::size_t x = item.find('x');
        if (x == std::string::npos) Usage("a size is NxP");
        options.sizes.push_back({std::atoi(item.substr(0, x).c_str()), std::atoi(item.substr(x + 1).c_str())});
        if (options.sizes.back().n < 2 || options.sizes.back().p < 2) Usage("a size needs N >= 2 and P >= 2");
        start = comma + 1;
      }
    } else if (arg == "--repeats") {
      options.repeats = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--threads") {
      options.threads = std::max(0, std::atoi(value.c_str()));
    } else if (arg == "--kernel") {
      options.kernel = value;
    } else if (arg == "--top") {
      options.top = std::max(0, std::atoi(value.c_str()));
    } else if (arg == "--sample") {
      options.samplePairs = std::max(0.0, std::atof(value.c_str()));
    } else if (arg == "--interaction") {
      options.interaction = std::atoi(value.c_str()) != 0;
    } else if (arg == "--host-share") {
      options.hostShareRounds = std::max(0, std::atoi(value.c_str()));
    } else if (arg == "--tile-stride") {
      options.tileStride = std::max(1, std::atoi(value.c_str()));
    } else {
      Usage("unknown option");
    }
  }
  return options;
}

std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The arena, every SNP's GenotypeCounts record and marginal statistic.
struct Data {
  std::int32_t n, ncase, nctrl, p;
  PlaneArena arena;
  std::vector<std::int32_t> counts;
  std::vector<double> marginal;
};

Data MakeData(const Size& size) {
  Data d{size.n, size.n / 2, size.n - size.n / 2, size.p, {}, {}, {}};
  d.arena = PlaneArena(size.p, PlaneWordCount(d.ncase), PlaneWordCount(d.nctrl));
  d.counts.assign(static_cast<std::size_t>(size.p) * kGenotypeCountsSize, 0);
  d.marginal.resize(size.p);
  const double hy = PhenotypeEntropy(d.ncase, d.n);
  std::vector<std::thread> workers;
  const int threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::int32_t s = t; s < size.p; s += threads) {
        std::uint64_t state = 0x5eed0000ULL + static_cast<std::uint64_t>(s);
        const double q = 0.05 + 0.45 * static_cast<double>(SplitMix(state) >> 11) * 0x1.0p-53;
        // Thresholds on 32-bit uniforms for genotypes 2 and 1 (Hardy-Weinberg).
        const auto two = static_cast<std::uint64_t>(q * q * 4294967296.0);
        const auto oneOrTwo = static_cast<std::uint64_t>((q * q + 2 * q * (1 - q)) * 4294967296.0);
        std::int32_t g[2][3] = {};
        for (int k = 0; k < 2; ++k) {
          const std::int32_t members = k == 0 ? d.ncase : d.nctrl;
          Word* planes[2] = {d.arena.plane(s, 0, k), d.arena.plane(s, 1, k)};
          for (std::int32_t i = 0; i < members; i += 2) {
            const std::uint64_t r = SplitMix(state);
            for (int h = 0; h < 2 && i + h < members; ++h) {
              const std::uint64_t u = (r >> (32 * h)) & 0xffffffffULL;
              const int genotype = u < two ? 2 : u < oneOrTwo ? 1 : 0;
              ++g[k][genotype];
              if (genotype < 2) planes[genotype][(i + h) / 64] |= Word{1} << ((i + h) % 64);
            }
          }
        }
        std::int32_t* record = d.counts.data() + static_cast<std::int64_t>(kGenotypeCountsSize) * s;
        for (int x = 0; x < 3; ++x) {
          record[GenotypeCountPosition(x, 0)] = g[0][x];
          record[GenotypeCountPosition(x, 1)] = g[1][x];
          record[x] = g[0][x] + g[1][x];
        }
        double hx = 0.0, hxy = 0.0;
        AccumulateGenotypeEntropies(g[0], g[1], d.n, hx, hxy);
        d.marginal[s] = MarginalStatistic(hx, hxy, hy, d.n);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  return d;
}

// The kernel's work of one tile, in the screener's order: run by run, and within a run
// range of samples by range (one range, the whole planes, below large cohorts).
std::int64_t CountTileAlone(const Data& d, const ScreenInputs& in, const PairCountKernel& kernel,
                            const FastScreener& screener, const Tile& tile, std::vector<std::int32_t>& counts) {
  std::int64_t sink = 0;
  const std::int32_t runPartners = screener.runPartners();
  for (std::int32_t run = tile.firstColumn; run < tile.endColumn; run += runPartners) {
    const std::int32_t runEnd = std::min(run + runPartners, tile.endColumn);
    for (const SampleRange& range : screener.sampleRanges()) {
      for (std::int32_t a = tile.firstRow; a < tile.endRow; ++a) {
        if (!in.rule.PassesGate(in.marginal[a])) continue;
        const std::int32_t first = std::max(run, a + 1);
        if (first >= runEnd) continue;
        kernel.countTileRange(d.arena, a, first, runEnd, range, counts.data());
        sink += counts[0];
      }
    }
  }
  return sink;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Screens every stride-th tile of the plan; returns the records found and, in tested,
// the pairs tested.
std::int64_t ScreenTiles(const FastScreener& screener, const ScreenPlan& plan, int stride,
                         std::int64_t* tested = nullptr) {
  std::int64_t found = 0;
  for (std::int64_t t = 0; t < plan.tileCount(); t += stride) {
    TileResult result;
    screener.Screen(plan.TileAt(t), result);
    found += static_cast<std::int64_t>(result.records.size());
    if (tested != nullptr) *tested += result.pairsTested;
  }
  return found;
}

// Core clock in GHz while the calling thread runs: dependent adds, one per core cycle,
// over the thread's CPU time (time taken by other processes is not counted).
double CoreGhzOfThread() {
  constexpr std::int64_t kAdds = 4 * 100'000'000;
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  std::uint64_t x = 0;
  for (std::int64_t i = 0; i < kAdds / 4; ++i) {
    asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
  return static_cast<double>(kAdds) / seconds * 1e-9;
}

// The median of CoreGhzOfThread over `threads` threads running it at once.
double CoreGhzWithBusyThreads(int threads) {
  std::vector<double> ghz(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back([&ghz, t] { ghz[static_cast<std::size_t>(t)] = CoreGhzOfThread(); });
  for (std::thread& worker : workers) worker.join();
  return Median(ghz);
}

// CPU seconds of the whole process so far, every thread's.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Timing {
  double seconds;
  double ticks;
  double cpuSeconds;
};

template <class Work>
Timing Time(Work work) {
  const auto start = Clock::now();
  const double cpu = ProcessCpuSeconds();
  const std::uint64_t t0 = __rdtsc();
  work();
  const std::uint64_t t1 = __rdtsc();
  return {std::chrono::duration<double>(Clock::now() - start).count(), static_cast<double>(t1 - t0),
          ProcessCpuSeconds() - cpu};
}

// Screens every tile of the plan on `threads` threads as a run does (its executor and
// ordered sink, a silent log); the records found go to *records when given.
Timing ScreenInParallel(const FastScreener& screener, const ScreenPlan& plan, int threads,
                        std::int64_t* records = nullptr) {
  WorkerPool pool(threads);
  PoolScope scope(pool);
  AssociationList list;
  SilentRunLog log;
  OrderedSink sink(plan, list, log);
  SinkConsumer consumer(sink);
  const std::vector<std::int64_t> tiles = FirstTiles(plan.tileCount());
  const TileWork work{plan, screener, tiles, threads};
  ThreadExecutor executor;
  const Timing m = Time([&] { executor.Run(work, consumer); });
  if (records != nullptr) *records = list.count();
  return m;
}

// The counting kernel alone as a screener: each tile's counts, in the screener's order,
// and no result, so that the run's executor hands the tiles out as it does for a screen.
class CountingOnly final : public PairScreener {
 public:
  CountingOnly(const Data& d, const ScreenInputs& in, const PairCountKernel& kernel, const FastScreener& screener)
      : d_(d), in_(in), kernel_(kernel), screener_(screener) {}
  void Screen(const Tile& tile, TileResult&) const override {
    thread_local std::vector<std::int32_t> counts;
    counts.resize(static_cast<std::size_t>(screener_.runPartners()) * kCountedCells);
    sink_.fetch_add(CountTileAlone(d_, in_, kernel_, screener_, tile, counts), std::memory_order_relaxed);
  }
  std::int64_t sink() const { return sink_.load(); }

 private:
  const Data& d_;
  const ScreenInputs& in_;
  const PairCountKernel& kernel_;
  const FastScreener& screener_;
  mutable std::atomic<std::int64_t> sink_{0};
};

class DiscardedTiles final : public TileConsumer {
 public:
  void Take(ScreenedTile&&) override {}
};

// The counting kernel alone over every tile of the plan on `threads` threads, through the
// run's executor: its rate against the one-thread kernel's separates what all cores cost
// the counting itself (memory, the shared host) from what they cost the rest of the screen.
Timing CountInParallel(const Data& d, const ScreenInputs& in, const PairCountKernel& kernel,
                       const FastScreener& screener, const ScreenPlan& plan, int threads, std::int64_t& sink) {
  WorkerPool pool(threads);
  PoolScope scope(pool);
  const CountingOnly counting(d, in, kernel, screener);
  DiscardedTiles discarded;
  const std::vector<std::int64_t> tiles = FirstTiles(plan.tileCount());
  const TileWork work{plan, counting, tiles, threads};
  ThreadExecutor executor;
  const Timing m = Time([&] { executor.Run(work, discarded); });
  sink += counting.sink();
  return m;
}

// Pairs per second of one thread counting one small tile over and over for `seconds`: rows
// [0, k) by partners [k, 2k) of the arena, whose planes stay in the core's own caches.
double CountCachedTile(const PairCountKernel& kernel, const PlaneArena& arena, std::int32_t k, double seconds,
                       std::int64_t& sink) {
  std::vector<std::int32_t> counts(static_cast<std::size_t>(k) * kCountedCells);
  std::int64_t pairs = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    for (std::int32_t a = 0; a < k; ++a) {
      kernel.countTile(arena, a, k, 2 * k, counts.data());
      sink += counts[0];
    }
    pairs += std::int64_t{k} * k;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  return static_cast<double>(pairs) / elapsed;
}

// What the host gives the counting on T busy threads: the cached tile counted by one
// thread alone, then by T threads at once, each from its own core's caches (no memory
// traffic, no written line shared, no screen). A virtual machine whose host slows busy virtual processors, by a
// lower clock or by placing two of them on one physical core, shows it here.
struct HostShare {
  double one = 0;                  // pairs/s of the thread alone
  std::vector<double> rates;       // pairs/s of each of the T threads at once
  std::vector<int> cpus;           // the processor each ended on
  // The sum of the T rates over T times the one: the ceiling of the efficiency of any
  // counting as busy as this loop on T threads.
  double Ceiling() const {
    double sum = 0;
    for (double rate : rates) sum += rate;
    return sum / (static_cast<double>(rates.size()) * one);
  }
};

HostShare MeasureHostShare(const PairCountKernel& kernel, const PlaneArena& arena, int threads, std::int64_t& sink) {
  constexpr double kSeconds = 0.3;
  const std::int32_t k = std::min<std::int32_t>(16, arena.p() / 2);
  HostShare share;
  share.one = CountCachedTile(kernel, arena, k, kSeconds, sink);
  share.rates.resize(static_cast<std::size_t>(threads));
  share.cpus.resize(static_cast<std::size_t>(threads));
  std::vector<std::int64_t> sinks(static_cast<std::size_t>(threads));
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const auto i = static_cast<std::size_t>(t);
      // All start together, so that all are busy while each is timed.
      ready.fetch_add(1);
      while (ready.load() < threads) {
      }
      share.rates[i] = CountCachedTile(kernel, arena, k, kSeconds, sinks[i]);
      share.cpus[i] = sched_getcpu();
    });
  }
  for (int t = 0; t < threads; ++t) {
    workers[static_cast<std::size_t>(t)].join();
    sink += sinks[static_cast<std::size_t>(t)];
  }
  return share;
}

// --host-share R: R rounds of the host's share alone, each thread's rate over the one
// thread's, slowest first, with the processor it ran on. Two threads slowed to the same
// rate are two virtual processors on one physical core.
void PrintHostShares(const Options& options) {
  const Data d = MakeData({5000, 64});
  const PairCountKernel& kernel = ActivePairCountKernel();
  std::int64_t sink = 0;
  const int threads = std::max(options.threads, 1);
  for (int round = 0; round < options.hostShareRounds; ++round) {
    const HostShare share = MeasureHostShare(kernel, d.arena, threads, sink);
    std::vector<std::size_t> order(share.rates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return share.rates[x] < share.rates[y]; });
    std::printf("ceiling %.0f%%:", 100.0 * share.Ceiling());
    for (std::size_t i : order) std::printf(" %.0f%%(cpu %d)", 100.0 * share.rates[i] / share.one, share.cpus[i]);
    std::printf("\n");
  }
  if (sink == 42) std::printf(" ");
}

void RunSize(const Size& size, const Options& options) {
  const Data d = MakeData(size);
  ScreenInputs in{d.p, d.n, d.ncase, d.nctrl, d.counts.data(), d.marginal.data(), RecordRule{}};
  const FastScreener screener(d.arena, in);
  const PairCountKernel& kernel = ActivePairCountKernel();
  const ScreenPlan plan(d.p);
  const double pairs = static_cast<double>(d.p) * (d.p - 1) / 2;
  const int stride = options.tileStride;
  // The pairs of the tiles screened (those of SNPs past the gate, nearly all).
  std::int64_t tested = 0;
  ScreenTiles(screener, plan, stride, &tested);
  const double screened = static_cast<double>(tested);
  const double wordsPerPair = 4.0 * (d.arena.nLongIntcase() + d.arena.nLongIntctrl());
  std::vector<double> kernelRate, screenRate, kernelCycles, ratio, parallelRate, topRatio, sampleRatio;
  std::vector<double> screenCpuRate, parallelCpuRate, kernelParallelRate, kernelCpuRate, kernelParallelCpuRate;
  std::vector<double> ceiling;
  std::vector<double> interactionRatio;
  std::int64_t records = 0, sink = 0, interactionRecords = 0;
  ScreenInputs interactionIn = in;
  interactionIn.rule.interaction = true;
  interactionIn.rule.interactionP = BonferroniThreshold(pairs);
  const FastScreener interactionScreener(d.arena, interactionIn);
  for (int r = 0; r < options.repeats; ++r) {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(screener.runPartners()) * kCountedCells);
    const Timing k = Time([&] {
      for (std::int64_t t = 0; t < plan.tileCount(); t += stride) {
        sink += CountTileAlone(d, in, kernel, screener, plan.TileAt(t), counts);
      }
    });
    std::int64_t found = 0;
    const Timing s = Time([&] { found = ScreenTiles(screener, plan, stride); });
    records = found;
    if (options.top > 0 || options.samplePairs > 0) {
      // The variants in turn with a plain screen of the same tiles, in a rotating order.
      TopCollector top(static_cast<std::size_t>(std::max(options.top, 1)));
      ScreenInputs topIn = in;
      topIn.top = &top;
      ScreenInputs sampleIn = in;
      sampleIn.sampleBelow = SampleThreshold(options.samplePairs, pairs);
      const FastScreener topScreener(d.arena, topIn);
      const FastScreener sampleScreener(d.arena, sampleIn);
      double plainSeconds = 0, topSeconds = 0, sampleSeconds = 0;
      for (int turn = 0; turn < 3; ++turn) {
        switch ((turn + r) % 3) {
          case 0: plainSeconds = Time([&] { sink += ScreenTiles(screener, plan, stride); }).seconds; break;
          case 1:
            if (options.top > 0) topSeconds = Time([&] { sink += ScreenTiles(topScreener, plan, stride); }).seconds;
            break;
          default:
            if (options.samplePairs > 0) {
              sampleSeconds = Time([&] { sink += ScreenTiles(sampleScreener, plan, stride); }).seconds;
            }
        }
      }
      topRatio.push_back(topSeconds / plainSeconds);
      sampleRatio.push_back(sampleSeconds / plainSeconds);
    }
    kernelRate.push_back(screened / k.seconds);
    kernelCpuRate.push_back(screened / k.cpuSeconds);
    screenRate.push_back(screened / s.seconds);
    screenCpuRate.push_back(screened / s.cpuSeconds);
    kernelCycles.push_back(k.ticks / (screened * wordsPerPair));
    ratio.push_back(k.seconds / s.seconds);
    if (options.threads > 0) {
      const Timing parallel = ScreenInParallel(screener, plan, options.threads);
      parallelRate.push_back(pairs / parallel.seconds);
      parallelCpuRate.push_back(pairs / parallel.cpuSeconds);
      const Timing counted = CountInParallel(d, in, kernel, screener, plan, options.threads, sink);
      kernelParallelRate.push_back(pairs / counted.seconds);
      kernelParallelCpuRate.push_back(pairs / counted.cpuSeconds);
      ceiling.push_back(MeasureHostShare(kernel, d.arena, options.threads, sink).Ceiling());
    }
    if (options.interaction) {
      const int threads = std::max(options.threads, 1);
      // The faster of three alternating turns each: the machine is shared.
      double plainSeconds = 1e300, interactionSeconds = 1e300;
      for (int turn = 0; turn < 6; ++turn) {
        if ((turn + r) % 2 == 0) {
          plainSeconds = std::min(plainSeconds, ScreenInParallel(screener, plan, threads).seconds);
        } else {
          interactionSeconds =
              std::min(interactionSeconds, ScreenInParallel(interactionScreener, plan, threads, &interactionRecords).seconds);
        }
      }
      interactionRatio.push_back(plainSeconds / interactionSeconds);
    }
  }
  std::printf("| %d x %d | %s | %.3g | %.3g | %.3g | %.2f | %.0f%% |", d.n, d.p, std::string(kernel.name).c_str(),
              Median(kernelRate), Median(screenRate), Median(screenRate) * d.n, Median(kernelCycles),
              100.0 * Median(ratio));
  if (options.threads > 0) {
    const double efficiency = Median(parallelRate) / (options.threads * Median(screenRate));
    std::printf(" %.3g | %.0f%% | %.0f%% |", Median(parallelRate), 100.0 * efficiency,
                100.0 * Median(parallelCpuRate) / Median(screenCpuRate));
    std::printf(" %.3g | %.0f%% | %.0f%% |", Median(kernelParallelRate),
                100.0 * Median(kernelParallelRate) / (options.threads * Median(kernelRate)),
                100.0 * Median(kernelParallelCpuRate) / Median(kernelCpuRate));
    std::printf(" %.0f%% | %.0f%% |", 100.0 * Median(ceiling), 100.0 * efficiency / Median(ceiling));
  }
  if (options.top > 0) std::printf(" %.3f |", Median(topRatio));
  if (options.samplePairs > 0) std::printf(" %.3f |", Median(sampleRatio));
  if (options.interaction) {
    std::printf(" %.3f | %lld |", Median(interactionRatio), static_cast<long long>(interactionRecords));
  }
  std::printf(" %lld |\n", static_cast<long long>(records));
  std::fflush(stdout);
  if (sink == 42) std::printf(" ");
}

}  // namespace
}  // namespace pairscreen

int main(int argc, char** argv) {
  using namespace pairscreen;
  const Options options = ParseOptions(argc, argv);
  if (!options.kernel.empty() && !ForcePairCountKernel(options.kernel)) Usage("unknown or unavailable kernel");
  if (options.threads > 0) {
    const double one = CoreGhzWithBusyThreads(1);
    const double all = CoreGhzWithBusyThreads(options.threads);
    std::printf("core clock %.2f GHz on one busy thread, %.2f GHz per thread with %d busy\n", one, all,
                options.threads);
  }
  if (options.hostShareRounds > 0) {
    PrintHostShares(options);
    return 0;
  }
  std::printf("medians of %d repetitions, one thread unless noted\n", options.repeats);
  std::printf("| n x p | kernel | kernel pairs/s | screen pairs/s | screen pair-samples/s | kernel cycles/word | "
              "screen / kernel |");
  if (options.threads > 0) {
    std::printf(" screen x%d pairs/s | efficiency | cpu efficiency |", options.threads);
    std::printf(" kernel x%d pairs/s | kernel efficiency | kernel cpu efficiency | host ceiling | "
                "efficiency / ceiling |", options.threads);
  }
  if (options.top > 0) std::printf(" --top %d / plain |", options.top);
  if (options.samplePairs > 0) std::printf(" sample %.3g / plain |", options.samplePairs);
  if (options.interaction) std::printf(" --interaction rate / plain | interaction records |");
  std::printf(" records |\n");
  for (const Size& size : options.sizes) RunSize(size, options);
  return 0;
}
