// What the differential targets compare between two parse paths: the verdict
// and, when parsed, the re-serialized bytes; and the factory that builds the
// generated pool's types as dynamic messages.
#ifndef TESTS_FUZZ_PARSE_OUTCOME_H_
#define TESTS_FUZZ_PARSE_OUTCOME_H_

#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "veltra/tarvex/dynamic_message.h"

namespace tarvex_fuzz {

struct Outcome {
  bool parsed;
  std::string bytes;  // the re-serialized message when parsed
};

template <typename T>
Outcome Finish(bool parsed, const T& message) {
  Outcome outcome{parsed, {}};
  if (parsed && !message.SerializeToString(&outcome.bytes)) Disagree("serialize failed");
  return outcome;
}

// A finding named `path` when the two outcomes differ.
inline void Compare(const Outcome& expected, const Outcome& actual, const char* path) {
  if (expected.parsed != actual.parsed) Disagree(path);
  if (expected.parsed && expected.bytes != actual.bytes) Disagree(path);
}

// Types of the generated pool, built as dynamic messages rather than handed
// to the generated classes.
inline veltra::tarvex::DynamicMessageFactory& DynamicOnlyFactory() {
  static auto* factory = [] {
    auto* made = new veltra::tarvex::DynamicMessageFactory();
    made->SetDelegateToGeneratedFactory(false);
    return made;
  }();
  return *factory;
}

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_PARSE_OUTCOME_H_
