// An independent reader for the tests: decodes a payload against the schema
// model and reports the first way in which it is not a valid, canonical
// encoding of its type (bad tag, length out of bounds, wrong wire type,
// unknown field, undeclared enum value, invalid UTF-8, missing required
// field, unbalanced group, fields out of number order).
#ifndef TESTS_TOOLS_DATASETGEN_PAYLOAD_CHECKER_H_
#define TESTS_TOOLS_DATASETGEN_PAYLOAD_CHECKER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tvxgen/schema.h"

namespace datasetgen {

// Reads a varint at `*pos`; false when it is truncated or longer than ten bytes.
bool ReadVarint(std::string_view bytes, size_t* pos, uint64_t* value);

// The fields of a serialized record as (number, bytes) pairs, for records
// whose fields are all length-delimited (such as a dataset file). False when
// the bytes are not such a record.
bool ReadLengthDelimitedFields(std::string_view bytes,
                               std::vector<std::pair<int, std::string>>* fields);

bool IsValidUtf8(std::string_view text);

class PayloadChecker {
 public:
  explicit PayloadChecker(const std::vector<const tvxgen::File*>& files);

  // Empty when `payload` is a valid encoding of `type`; otherwise the problem.
  std::string Check(const tvxgen::Message& type, std::string_view payload) const;

  // Counters over everything checked so far, for tests that want to see that
  // a feature was exercised.
  struct Seen {
    int groups = 0;
    int packed_runs = 0;
    int message_set_items = 0;
    int extensions = 0;
    int multi_byte_strings = 0;
    int max_depth = 0;
  };
  const Seen& seen() const { return seen_; }

 private:
  struct Reader;
  // Reads fields of `type` until the end of the reader's range or, for a
  // group (group_number > 0), its end-group tag.
  std::string CheckMessage(const tvxgen::Message& type, Reader* reader, int64_t group_number,
                           int depth) const;
  std::string CheckMessageSetItem(const tvxgen::Message& type, Reader* reader,
                                  int depth) const;
  std::string CheckValue(const tvxgen::Field& field, int wire_type, Reader* reader,
                         int depth) const;
  std::string CheckScalar(const tvxgen::Field& field, Reader* reader) const;
  const tvxgen::Field* FindField(const tvxgen::Message& type, int64_t number) const;

  std::map<std::pair<const tvxgen::Message*, int64_t>, const tvxgen::Field*> extensions_;
  mutable Seen seen_;
};

}  // namespace datasetgen

#endif  // TESTS_TOOLS_DATASETGEN_PAYLOAD_CHECKER_H_
