// The reply the threads tests share: every kind of field of Reply set, a
// packed extension, and unknown fields in the reply and in a field-less
// sub-message, so that serializing it stores each kind of cached size.
// Filled through the generated accessors and parsing alone, so the first
// reflective access is still the test's own.
#ifndef TESTS_TARVEX_THREADS_SHARED_REPLY_H_
#define TESTS_TARVEX_THREADS_SHARED_REPLY_H_

#include <string>

#include "tests/tarvex/threads/threads_test_messages.tvx.h"

namespace tvxtest::threads {

inline void FillReply(Reply* reply) {
  reply->set_code(-7);
  reply->set_text("served");
  for (int i = 0; i < 40; ++i) {
    reply->add_ids(i * 1000 - 3);
    reply->add_stamps(uint64_t{1} << (i % 64));
    reply->add_masks(0x0f0f0f0fu + static_cast<uint32_t>(i));
  }
  Leaf* leaf = reply->mutable_leaf();
  leaf->set_id(1);
  leaf->set_label("first");
  leaf->add_samples(-1);
  leaf->add_samples(1 << 20);
  for (int i = 0; i < 3; ++i) {
    Leaf* more = reply->add_leaves();
    more->set_id(i + 2);
    more->add_samples(i * 300);
  }
  reply->mutable_empty();
  reply->add_empties();
  reply->AddExtension(packed_ids, 5);
  reply->AddExtension(packed_ids, -5);
  reply->MutableExtension(extra_leaf)->set_label("extension");
  // Field 50 (varint 9) is unknown to Reply; so is field 1 (varint 3) to
  // Empty, carried in field 8, the `empty` sub-message.
  const std::string unknown = std::string("\x90\x03\x09", 3) + std::string("\x42\x02\x08\x03", 4);
  if (!reply->MergeFromString(unknown)) reply->Clear();
}

}  // namespace tvxtest::threads

#endif  // TESTS_TARVEX_THREADS_SHARED_REPLY_H_
