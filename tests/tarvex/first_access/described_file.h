// For the first-access programs whose schema tvxgen refuses: the file is
// described with tvxgen's front end and description back end all the same
// (it refuses such options only after everything else resolved) and added
// to the generated database, as a compiled-in file registers itself. The
// generated pool then builds it on its first lookup, under its lock.
#ifndef TESTS_TARVEX_FIRST_ACCESS_DESCRIBED_FILE_H_
#define TESTS_TARVEX_FIRST_ACCESS_DESCRIBED_FILE_H_

#include <string>
#include <vector>

namespace tvxtest {

// `imports` are repository paths (read from the source tree) that `text`
// imports, directly or not. False when tvxgen could not even describe it.
bool RegisterDescribedFile(const std::string& name, const std::string& text,
                           const std::vector<std::string>& imports);

// What tvxgen, as users run it (the runtime's pool judging), says of `text`
// as file `name`: its diagnostics, empty when it accepts the file.
std::string TvxgenVerdict(const std::string& name, const std::string& text,
                          const std::vector<std::string>& imports);

// Error and warning lines the runtime logs from now on, one per entry (what
// was captured before is dropped).
void CaptureLog();
const std::vector<std::string>& CapturedLog();

}  // namespace tvxtest

#endif  // TESTS_TARVEX_FIRST_ACCESS_DESCRIBED_FILE_H_
