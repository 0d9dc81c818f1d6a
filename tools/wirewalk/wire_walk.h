// The schema-less reference walk that the parse benchmarks are compared
// with: it visits every field of a payload, knowing nothing of its type, and
// descends into every length-delimited value that itself reads as a run of
// well-formed fields. A parser that knows the schema does strictly more
// useful work per byte than this walk and should not be slower than it.
//
// Every read is bounds-checked and nesting is bounded, so any byte string,
// however malformed, is walked in time linear in its size times the depth
// limit, without reading outside it.
#ifndef TOOLS_WIREWALK_WIRE_WALK_H_
#define TOOLS_WIREWALK_WIRE_WALK_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wirewalk {

// How deep the walk descends into length-delimited values and groups; the
// same bound the runtime puts on message nesting by default.
inline constexpr int kMaxDepth = 100;

// What a walk saw. The totals are there so that the compiler cannot drop the
// walk, and so that tests can check what was visited.
struct WalkTotals {
  uint64_t fields = 0;            // tags read, at every level, also inside
                                  // values that turn out not to be messages
  uint64_t nested_messages = 0;   // length-delimited values walked as messages
  uint64_t varint_bits = 0;       // XOR of every varint value read
};

// Walks `payload` as a message: true when it is a run of well-formed fields
// (groups closed by their own end tag, no stray end tag, nothing cut short).
// Length-delimited values that do not read as fields count as bytes and do
// not fail the walk. `totals` accumulates across calls.
bool WalkMessage(std::string_view payload, WalkTotals* totals);

}  // namespace wirewalk

#endif  // TOOLS_WIREWALK_WIRE_WALK_H_
