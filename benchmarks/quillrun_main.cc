// quillrun: runs the parse and serialize benchmarks over the dataset files
// named on the command line.
#include <iostream>
#include <string>

#include "benchmark/harness.h"
#include "benchmarks/dataset_loading.h"
#include "benchmarks/fixtures.h"
#include "veltra/tarvex/logging.h"

// Starts the program's ordinary text on a page boundary. The linker puts the
// code the compiler split off as cold, and the start-up code, ahead of it,
// so without this boundary every hot function's offset would depend on how
// much cold code all the generated files have together: a change to one
// dataset's classes would move the unchanged hot code of the others by a few
// bytes, and that alone moves their figures by several percent (a 32-byte
// shift cost dataset 1's parse_newarena about 5%). This object comes first
// in the link, so from here on hot code lands where the hot code before it
// puts it, and comparisons between builds compare code, not placement.
#if defined(__ELF__)
__asm__(".pushsection .text\n.balign 4096\n.popsection\n");
#endif

namespace {

int Run(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc == 1) {
    std::cerr << "Usage: ./quillrun <input data>" << std::endl;
    std::cerr << "input data is in the format of \"benchmarks.tvx\"" << std::endl;
    return 1;
  }
  // Each dataset is registered in full before the next file is read.
  for (int i = 1; i < argc; ++i) {
    quillrun::RegisterDatasetBenchmarks(quillrun::LoadFileBytes(argv[i]));
  }
  benchmark::RunAllBenchmarks();
  // A dataset whose payloads do not parse, or that holds none, was reported
  // as an error in its benchmarks; the run as a whole fails too.
  return quillrun::AnyDatasetFailed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const veltra::tarvex::FatalException&) {
    // The FATAL record (a dataset file that cannot be opened or does not
    // parse) has already been written; the run ends as a failure, not an
    // abort with a core dump.
    return 1;
  }
}
