// The walk itself: one loop over the fields of a byte range, recursing into
// length-delimited values and groups while the depth budget lasts.
#include "tools/wirewalk/wire_walk.h"

namespace wirewalk {
namespace {

using Byte = unsigned char;

// Reads a varint of at most `max_bytes` bytes; null when it runs past `end`
// or past `max_bytes`. The one-byte case stays inline.
inline const Byte* ReadVarint(const Byte* p, const Byte* end, int max_bytes, uint64_t* value) {
  if (p < end && *p < 0x80) {
    *value = *p;
    return p + 1;
  }
  uint64_t result = 0;
  for (int i = 0; i < max_bytes; ++i) {
    if (p == end) return nullptr;
    const uint64_t byte = *p++;
    result |= (byte & 0x7f) << (7 * i);
    if (byte < 0x80) {
      *value = result;
      return p;
    }
  }
  return nullptr;
}

class Walker {
 public:
  explicit Walker(WalkTotals* totals) : totals_(totals) {}

  // Walks the fields in [p, end). With `group_number` 0 the run must end
  // exactly at `end`; otherwise it must end with the end tag of that group
  // number. Returns the position after the run (after the end tag of a
  // group), or null when the bytes are not a well-formed run.
  const Byte* WalkFields(const Byte* p, const Byte* end, int depth_left, uint64_t group_number) {
    while (p != end) {
      uint64_t tag;
      p = ReadVarint(p, end, 5, &tag);
      if (p == nullptr || tag > 0xFFFFFFFFu) return nullptr;
      const uint64_t number = tag >> 3;
      if (number == 0) return nullptr;
      ++totals_->fields;
      switch (tag & 7) {
        case 0: {
          uint64_t value;
          p = ReadVarint(p, end, 10, &value);
          if (p == nullptr) return nullptr;
          totals_->varint_bits ^= value;
          break;
        }
        case 1:
          if (end - p < 8) return nullptr;
          p += 8;
          break;
        case 5:
          if (end - p < 4) return nullptr;
          p += 4;
          break;
        case 2: {
          // A length takes at most 5 bytes, as the runtime's parsers read it.
          uint64_t length;
          p = ReadVarint(p, end, 5, &length);
          if (p == nullptr || length > static_cast<uint64_t>(end - p)) return nullptr;
          const Byte* value_end = p + length;
          // A value that does not read as fields is plain bytes: its failed
          // walk fails nothing here.
          if (length != 0 && depth_left > 0 &&
              WalkFields(p, value_end, depth_left - 1, 0) != nullptr) {
            ++totals_->nested_messages;
          }
          p = value_end;
          break;
        }
        case 3:
          if (depth_left == 0) return nullptr;
          p = WalkFields(p, end, depth_left - 1, number);
          if (p == nullptr) return nullptr;
          break;
        case 4:
          return number == group_number ? p : nullptr;
        default:
          return nullptr;
      }
    }
    // The range ended: right for a message, a missing end tag for a group.
    return group_number == 0 ? p : nullptr;
  }

 private:
  WalkTotals* totals_;
};

}  // namespace

bool WalkMessage(std::string_view payload, WalkTotals* totals) {
  const Byte* begin = reinterpret_cast<const Byte*>(payload.data());
  Walker walker(totals);
  return walker.WalkFields(begin, begin + payload.size(), kMaxDepth, 0) != nullptr;
}

}  // namespace wirewalk
