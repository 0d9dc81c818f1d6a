// Decoding the dataset container by hand, with every read checked against
// the end of the file's bytes.
#include "tools/wirewalk/dataset_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace wirewalk {
namespace {

// A cursor over bytes it does not own: each successful read drops what it took from the front of
// rest_. After a failed read the position is unspecified, so callers give up.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty(); }

  bool ReadVarint(uint64_t* value) { return ReadVarintOf(10, value); }
  // A length takes at most 5 bytes, as the runtime's parsers read it.
  bool ReadLength(uint64_t* value) { return ReadVarintOf(5, value); }

  // Seven bits per byte, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300. `value` is written
  // only on success.
  bool ReadVarintOf(int max_bytes, uint64_t* value) {
    uint64_t result = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (rest_.empty()) return false;
      const uint64_t byte = static_cast<unsigned char>(rest_.front());
      rest_.remove_prefix(1);
      result |= (byte & 0x7f) << (7 * i);
      if (byte < 0x80) {
        *value = result;
        return true;
      }
    }
    return false;
  }

  bool ReadBytes(uint64_t count, std::string_view* out) {
    // Compared in 64 bits before anything is cut off, so an oversized length fails here.
    if (count > rest_.size()) return false;
    *out = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return true;
  }

  // Skips one field's value of the given wire type; groups are skipped up
  // to their own end tag, with nesting bounded.
  bool SkipValue(uint64_t wire_type, uint64_t number, int depth_left) {
    uint64_t ignored;
    std::string_view bytes;
    switch (wire_type) {
      case 0:
        return ReadVarint(&ignored);
      case 1:
        return ReadBytes(8, &bytes);
      case 5:
        return ReadBytes(4, &bytes);
      case 2:
        return ReadLength(&ignored) && ReadBytes(ignored, &bytes);
      case 3:
        if (depth_left == 0) return false;
        // Each nested group uses up one level of depth_left. An end tag must carry the number of
        // the group it closes; one met outside a group falls to the default case and fails.
        while (true) {
          uint64_t tag;
          if (!ReadVarint(&tag) || tag > 0xFFFFFFFFu || (tag >> 3) == 0) return false;
          if ((tag & 7) == 4) return (tag >> 3) == number;
          if (!SkipValue(tag & 7, tag >> 3, depth_left - 1)) return false;
        }
      default:
        return false;
    }
  }

 private:
  std::string_view rest_;
};

constexpr int kMaxGroupDepth = 100;

}  // namespace

// Empty input gives an empty dataset, not nullopt. The strings are copied, so the result does not
// depend on `bytes` afterwards.
std::optional<DatasetFile> DecodeDatasetFile(std::string_view bytes) {
  DatasetFile dataset;
  Reader reader(bytes);
  while (!reader.AtEnd()) {
    uint64_t tag;
    if (!reader.ReadVarint(&tag) || tag > 0xFFFFFFFFu || (tag >> 3) == 0) return std::nullopt;
    const uint64_t number = tag >> 3;
    const uint64_t wire_type = tag & 7;
    // Fields 1 to 3 with another wire type are skipped like unknown ones.
    if (wire_type == 2 && number >= 1 && number <= 3) {
      uint64_t length;
      std::string_view value;
      if (!reader.ReadLength(&length) || !reader.ReadBytes(length, &value)) return std::nullopt;
      // A repeated name replaces the earlier one, while payloads add up in file order.
      if (number == 1) {
        dataset.name.assign(value);
      } else if (number == 2) {
        dataset.message_name.assign(value);
      } else {
        dataset.payloads.emplace_back(value);
      }
    } else if (!reader.SkipValue(wire_type, number, kMaxGroupDepth)) {
      return std::nullopt;
    }
  }
  return dataset;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  // An empty file yields an empty string, which differs from the nullopt of a file that does not
  // open.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

}  // namespace wirewalk
