// Deterministic mutation run: many thousands of damaged encodings of a valid
// message go through every parse path. None may crash, leak or read outside
// its input (the sanitizer build checks that); results are not asserted
// beyond agreement between the flat and chunked paths.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/tarvex/filled_wire_messages.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::testing {
namespace {

std::string Mutate(const std::string& seed, std::mt19937* random) {
  std::string bytes = seed;
  std::uniform_int_distribution<int> kind(0, 5);
  const int edits = 1 + static_cast<int>((*random)() % 4);
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const size_t at = (*random)() % bytes.size();
    switch (kind(*random)) {
      case 0:  // flip one bit
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << ((*random)() % 8)));
        break;
      case 1:  // random byte
        bytes[at] = static_cast<char>((*random)());
        break;
      case 2:  // truncate
        bytes.resize(at);
        break;
      case 3:  // drop a run
        bytes.erase(at, 1 + (*random)() % 8);
        break;
      case 4:  // duplicate a run
        bytes.insert(at, bytes.substr(at, 1 + (*random)() % 16));
        break;
      case 5:  // continuation bits everywhere in a run
        for (size_t i = at; i < bytes.size() && i < at + 12; ++i) bytes[i] |= '\x80';
        break;
    }
  }
  return bytes;
}

// Damages `seed` `rounds` times and parses each result as a T every way.
template <typename T>
void RunMutations(const std::string& seed, int rounds) {
  QuietLogScope quiet;
  std::mt19937 random(20240611);

  for (int round = 0; round < rounds; ++round) {
    const std::string bytes = Mutate(seed, &random);
    T flat;
    const bool flat_ok = flat.ParseFromString(bytes);
    std::string flat_out;
    if (flat_ok) {
      ASSERT_TRUE(flat.SerializeToString(&flat_out));
    }

    const int block = 1 + round % 20;
    io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()), block);
    T chunked;
    const bool chunked_ok = chunked.ParseFromZeroCopyStream(&input);
    ASSERT_EQ(flat_ok, chunked_ok) << "round " << round << " block " << block;
    if (chunked_ok) {
      std::string chunked_out;
      ASSERT_TRUE(chunked.SerializeToString(&chunked_out));
      ASSERT_EQ(flat_out, chunked_out) << "round " << round;
    }

    // A bounded parse reads exactly the damaged bytes out of a longer stream
    // and, when it succeeds, leaves the stream right after them.
    const std::string followed = bytes + "\x08\x01";
    io::ArrayInputStream longer(followed.data(), static_cast<int>(followed.size()),
                                block);
    T bounded;
    ASSERT_EQ(flat_ok, bounded.ParseFromBoundedZeroCopyStream(
                           &longer, static_cast<int>(bytes.size())))
        << "round " << round << " block " << block;
    if (flat_ok) {
      ASSERT_EQ(longer.ByteCount(), static_cast<int64_t>(bytes.size())) << "round " << round;
    }

    io::ArrayInputStream raw(bytes.data(), static_cast<int>(bytes.size()), block);
    io::CodedInputStream coded(&raw);
    T from_coded;
    // Run for the sanitizers only: its verdict is not compared here.
    (void)from_coded.ParseFromCodedStream(&coded);
  }
}

TEST(ParseMutationTest, DamagedEncodingsNeverCrashAndPathsAgree) {
  std::string seed;
  ASSERT_TRUE(MakeFullWireTestMessage()->SerializeToString(&seed));
  RunMutations<WireTestMessage>(seed, 20000);
}

// The same over a type with every field kind the generator writes code for:
// each kind's parse code meets damaged values.
TEST(ParseMutationTest, EveryGeneratedFieldKindSurvivesDamage) {
  AllKinds full;
  FillAllKinds(&full);
  std::string seed;
  ASSERT_TRUE(full.SerializeToString(&seed));
  RunMutations<AllKinds>(seed, 10000);
}

}  // namespace
}  // namespace veltra::tarvex::testing
