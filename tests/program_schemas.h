// The 18 schema files of the program, by their registered paths, shared by
// the generator's and the plugin's tests.
#ifndef TESTS_PROGRAM_SCHEMAS_H_
#define TESTS_PROGRAM_SCHEMAS_H_

#include <string>
#include <vector>

// Both order and length matter: the tests compare requested files with this list index by index,
// expect 18 listings, and look for the batch summary in the listing of the first entry. A schema
// added or removed here means changing those counts too. Paths are relative to the source root or
// to benchmarks/, so join them with a root before opening a file.
inline const std::vector<std::string> kProgramSchemas = {
    "benchmarks.tvx",
    "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx",
    "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx",
    "datasets/veltra_message2/benchmark_message2.tvx",
    "datasets/veltra_message3/benchmark_message3.tvx",
    "datasets/veltra_message3/benchmark_message3_1.tvx",
    "datasets/veltra_message3/benchmark_message3_2.tvx",
    "datasets/veltra_message3/benchmark_message3_3.tvx",
    "datasets/veltra_message3/benchmark_message3_4.tvx",
    "datasets/veltra_message3/benchmark_message3_5.tvx",
    "datasets/veltra_message3/benchmark_message3_6.tvx",
    "datasets/veltra_message3/benchmark_message3_7.tvx",
    "datasets/veltra_message3/benchmark_message3_8.tvx",
    "datasets/veltra_message4/benchmark_message4.tvx",
    "datasets/veltra_message4/benchmark_message4_1.tvx",
    "datasets/veltra_message4/benchmark_message4_2.tvx",
    "datasets/veltra_message4/benchmark_message4_3.tvx",
    "veltra/tarvex/descriptor.tvx",
};

#endif  // TESTS_PROGRAM_SCHEMAS_H_
