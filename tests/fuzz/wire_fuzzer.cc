// Wire parse of every top-level dataset type and the dataset container. The
// first byte picks the type; the rest is parsed through every entry point:
// flat bytes, a message on an arena, zero-copy streams cut into small and
// odd-sized chunks, a bounded stream and a coded stream. All of them must
// reach the same verdict and, on success, serialize to the same bytes; the
// bytes must parse back to themselves.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/dataset_types.h"
#include "tests/fuzz/parse_outcome.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Arena;
namespace io = veltra::tarvex::io;

struct CheckPaths {
  const char* data;
  int size;

  template <typename T>
  void operator()() const {
    T flat_message;
    const Outcome flat = Finish(flat_message.ParseFromArray(data, size), flat_message);
    {
      Arena arena;
      T* message = Arena::CreateMaybeMessage<T>(&arena);
      Compare(flat, Finish(message->ParseFromArray(data, size), *message), "arena");
    }
    // One-byte chunks put a boundary inside every value; the odd size moves
    // the boundaries from input to input.
    const int odd_block = 2 + (size * 7) % 61;
    for (int block : {1, odd_block}) {
      io::ArrayInputStream stream(data, size, block);
      T message;
      Compare(flat, Finish(message.ParseFromZeroCopyStream(&stream), message), "stream");
    }
    {
      io::ArrayInputStream stream(data, size, odd_block);
      T message;
      Compare(flat, Finish(message.ParseFromBoundedZeroCopyStream(&stream, size), message),
              "bounded stream");
    }
    {
      io::ArrayInputStream stream(data, size, odd_block);
      io::CodedInputStream coded(&stream);
      T message;
      const bool parsed = message.ParseFromCodedStream(&coded) && coded.ConsumedEntireMessage();
      Compare(flat, Finish(parsed, message), "coded stream");
    }
    {
      // One message per type parsed into over and over, as a reuse loop
      // does: nothing of an earlier input may show through the Clear
      // before each parse, whatever the message kept from it.
      static T reused;
      Compare(flat, Finish(reused.ParseFromArray(data, size), reused), "reused");
    }
    if (flat.parsed) {
      T again;
      Compare(flat, Finish(again.ParseFromString(flat.bytes), again), "re-parse");
    }
  }
};

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (tarvex_fuzz::SilenceLogs(), true);
  (void)silenced;
  if (size == 0 || size > (1u << 20)) return 0;
  tarvex_fuzz::VisitDatasetType(
      data[0], tarvex_fuzz::CheckPaths{reinterpret_cast<const char*>(data) + 1,
                                       static_cast<int>(size - 1)});
  return 0;
}
