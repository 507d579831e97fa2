// The private folders, registry and servers that the benchmarks of one program
// share. The bed is made when the first benchmark asks for it and released
// before the process exits, whichever benchmarks the command line picked, so a
// run leaves nothing behind.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

namespace kova::bench {

template <class Bed>
std::unique_ptr<Bed>& BedSlot() {
  static std::unique_ptr<Bed> bed;
  return bed;
}

template <class Bed>
Bed& TheBed() {
  std::unique_ptr<Bed>& bed = BedSlot<Bed>();
  if (!bed) bed = std::make_unique<Bed>();
  return *bed;
}

// Released here rather than by the static's destructor: the bed owns the
// component and its servers, which must go while the libraries they use are
// still loaded.
template <class Bed>
int RunBenchmarksOnBed(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BedSlot<Bed>().reset();
  return 0;
}

}  // namespace kova::bench
