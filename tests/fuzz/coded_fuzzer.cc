// The coded stream against the chunked input: the same bytes parsed through
// a CodedInputStream whose stream hands out 1-byte, 3-byte and whole-buffer
// blocks must reach the verdict of the chunked parse of flat bytes and, on
// success, serialize to the same bytes. Each block size is read three ways:
//  - as a whole message (the parse must consume the whole input);
//  - as a group body: the bytes followed by an end-group tag, merged until
//    that tag, which must be the last byte and be recorded;
//  - under a pushed limit with bytes after it, which the parse must leave.
// The dataset type's generated class reads through the chunked input behind
// the coded stream; a dynamic message of the same type reads field by field
// through the reflective coded parser, against its own chunked parse.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/fuzz/dataset_types.h"
#include "tests/fuzz/parse_outcome.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflective_wire_format.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Message;
using veltra::tarvex::ReflectiveWireFormat;
namespace io = veltra::tarvex::io;

// Closes the group body framing: field 1, end group.
constexpr char kEndTag = 0x0C;
// Follows the pushed limit: field 1, varint 1.
constexpr char kAfterLimit[] = {0x08, 0x01};

// How a message of one kind merges from a coded stream: the generated class
// through its entry point, a dynamic message through the reflective parser.
// Either returns whether the merge succeeded; the caller checks where it
// stopped.
bool MergeGenerated(Message* message, io::CodedInputStream* input) {
  return message->MergePartialFromCodedStream(input);
}
bool MergeReflective(Message* message, io::CodedInputStream* input) {
  return ReflectiveWireFormat::ParseFromCodedStream(input, message);
}

// Parses `data` through coded streams of every block size in the three
// framings and compares each with `expected`.
void CheckCoded(const Message& prototype, const std::string& data, const Outcome& expected,
                bool (*merge)(Message*, io::CodedInputStream*)) {
  const int size = static_cast<int>(data.size());
  const std::string as_group = data + kEndTag;
  const std::string with_tail = data + std::string(kAfterLimit, sizeof(kAfterLimit));
  for (int block : {1, 3, -1}) {
    {
      io::ArrayInputStream stream(data.data(), size, block);
      io::CodedInputStream input(&stream);
      std::unique_ptr<Message> message(prototype.NewInstance());
      const bool parsed =
          merge(message.get(), &input) && input.ConsumedEntireMessage() && message->IsInitialized();
      Compare(expected, Finish(parsed, *message), "coded stream, whole message");
    }
    {
      io::ArrayInputStream stream(as_group.data(), size + 1, block);
      io::CodedInputStream input(&stream);
      std::unique_ptr<Message> message(prototype.NewInstance());
      const bool parsed = merge(message.get(), &input) && input.LastTagWas(kEndTag) &&
                          input.CurrentPosition() == size + 1 && message->IsInitialized();
      Compare(expected, Finish(parsed, *message), "coded stream, group body");
    }
    {
      io::ArrayInputStream stream(with_tail.data(), static_cast<int>(with_tail.size()), block);
      io::CodedInputStream input(&stream);
      const io::CodedInputStream::Limit outer = input.PushLimit(size);
      std::unique_ptr<Message> message(prototype.NewInstance());
      const bool parsed =
          merge(message.get(), &input) && input.ConsumedEntireMessage() && message->IsInitialized();
      Compare(expected, Finish(parsed, *message), "coded stream, pushed limit");
      input.PopLimit(outer);
      if (parsed && input.ReadTag() != static_cast<uint32_t>(kAfterLimit[0])) {
        Disagree("coded stream read past its pushed limit");
      }
    }
  }
}

struct CheckCodedPaths {
  const std::string& data;

  template <typename T>
  void operator()() const {
    const int size = static_cast<int>(data.size());
    T flat;
    const Outcome generated = Finish(flat.ParseFromArray(data.data(), size), flat);
    CheckCoded(T::default_instance(), data, generated, &MergeGenerated);

    const Message* prototype =
        DynamicOnlyFactory().GetPrototype(T::default_instance().GetDescriptor());
    if (prototype == nullptr) Disagree("no dynamic prototype");
    std::unique_ptr<Message> dynamic(prototype->NewInstance());
    const Outcome reflective = Finish(dynamic->ParseFromArray(data.data(), size), *dynamic);
    CheckCoded(*prototype, data, reflective, &MergeReflective);
  }
};

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (tarvex_fuzz::SilenceLogs(), true);
  (void)silenced;
  if (size == 0 || size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  tarvex_fuzz::VisitDatasetType(data[0], tarvex_fuzz::CheckCodedPaths{bytes});
  return 0;
}
