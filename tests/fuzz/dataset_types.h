// The top-level message types the fuzz targets exercise: the payload type of
// every dataset and the dataset container. An input's first byte picks one
// (modulo the count), so one target and one corpus cover them all.
#ifndef TESTS_FUZZ_DATASET_TYPES_H_
#define TESTS_FUZZ_DATASET_TYPES_H_

#include <cstddef>
#include <cstdint>

#include "benchmarks.tvx.h"
#include "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx.h"
#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "datasets/veltra_message2/benchmark_message2.tvx.h"
#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "tests/fuzz/fuzz_support.h"

namespace tarvex_fuzz {

// Calls visit.template operator()<T>() with T the type the selector names.
template <typename Visit>
void VisitDatasetType(uint8_t selector, Visit&& visit) {
  switch (selector % kDatasetTypeCount) {
    case 0:
      visit.template operator()<benchmarks::tvx2::VeltraMessage1>();
      break;
    case 1:
      visit.template operator()<benchmarks::tvx3::VeltraMessage1>();
      break;
    case 2:
      visit.template operator()<benchmarks::tvx2::VeltraMessage2>();
      break;
    case 3:
      visit.template operator()<benchmarks::veltra_message3::VeltraMessage3>();
      break;
    case 4:
      visit.template operator()<benchmarks::veltra_message4::VeltraMessage4>();
      break;
    default:
      visit.template operator()<benchmarks::BenchmarkDataset>();
      break;
  }
}

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_DATASET_TYPES_H_
