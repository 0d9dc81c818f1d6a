// What every fuzz target shares: the report of a finding that is not a
// sanitizer error, the silenced log, and the selector byte of a dataset type.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H_
#define TESTS_FUZZ_FUZZ_SUPPORT_H_

namespace tarvex_fuzz {

inline constexpr int kDatasetTypeCount = 6;

// The selector byte of the type with full name `name`, or -1.
int SelectorOfType(const char* full_name);

// Stops the process with a message: the targets' way of reporting a finding
// that is not a sanitizer error (two parse paths that disagree).
[[noreturn]] void Disagree(const char* what);

// Drops every log record below FATAL: malformed inputs log errors by design,
// and printing them would slow the fuzzer down.
void SilenceLogs();

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
