// The receiver of lexical and parse problems found in text input.
//
// The tokenizer and the text parser report every problem here instead of
// stopping, so that a caller sees all of them with their positions and
// decides itself whether the input is usable.
#ifndef VELTRA_TARVEX_IO_ERROR_COLLECTOR_H_
#define VELTRA_TARVEX_IO_ERROR_COLLECTOR_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::io {

// Lines and columns are 0-based; columns count bytes, with tab stops of 8.
// A line of -1 means the message has no position.
class ErrorCollector {
 public:
  ErrorCollector() = default;
  ErrorCollector(const ErrorCollector&) = delete;
  ErrorCollector& operator=(const ErrorCollector&) = delete;
  virtual ~ErrorCollector() {}

  virtual void AddError(int32_t line, int32_t column, const std::string& message) = 0;
  // Problems that do not make the input unusable; ignored unless overridden.
  virtual void AddWarning(int32_t line, int32_t column, const std::string& message) {
    (void)line;
    (void)column;
    (void)message;
  }
};

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_ERROR_COLLECTOR_H_
