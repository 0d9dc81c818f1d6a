// Generated classes against dynamic messages over every type of the test
// schemas (test_schema_types.h): tvx2 and tvx3, extensions, groups, message
// sets, oneofs, nested and recursive types, open and closed enums, packed
// and unpacked fields, every kind of default, and the types built with the
// parse table (tests/tarvex/table_parse/). For each input the generated
// class and a dynamic message of the same descriptor must agree on
//  - the verdict of the full and of the partial parse, from flat bytes, from
//    chunked streams, from coded streams and on an arena;
//  - what they hold: the serialized bytes (deterministic, map entries in key
//    order; each map writes its own order otherwise, so the plain bytes
//    are compared by size and by what they parse back to), ByteSize,
//    IsInitialized, the
//    printed text, and through each one's reflection every field's HasField,
//    FieldSize and value (floating values by their bits), set fields listed;
//  - the same after MergeFromMessage and CopyFrom into a destination of
//    either kind holding a message of its own, from a source of either kind
//    (generated into generated, dynamic into dynamic, and crossed), and
//    after the source bytes are parsed on top of the destination;
//  - the same after Clear (nothing left but a map entry's unset key and
//    value), after parsing again into the cleared message, and after
//    reading the printed text back.
//
// Input: a selector byte that picks the type (test_schema_types.h), a byte
// `n`, then the destination (the next n bytes, fewer when the input ends)
// and the source (the rest).
//
// The one difference allowed is by design (message_set_items.h): inside a
// message-set item, the generated parser reads a field other than the type
// id and the message as a field of the message set, while the reflective
// parser drops it. Bytes holding such an item are compared by verdict only,
// and are not merged or copied.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/message_set_items.h"
#include "tests/fuzz/parse_outcome.h"
#include "tests/fuzz/test_schema_types.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/text_format.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Arena;
using veltra::tarvex::Descriptor;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::Message;
using veltra::tarvex::MessageFactory;
using veltra::tarvex::Reflection;
using veltra::tarvex::ReflectiveWireFormat;
using veltra::tarvex::TextFormat;
namespace io = veltra::tarvex::io;

[[noreturn]] void Fail(const Descriptor* type, const std::string& what) {
  Disagree((type->full_name() + ": " + what).c_str());
}

std::unique_ptr<Message> New(const Message& prototype) {
  return std::unique_ptr<Message>(prototype.NewInstance());
}

// The deterministic bytes: map entries in key order, as two maps of the
// same entries agree on.
std::string Bytes(const Message& message) {
  std::string bytes;
  {
    io::StringOutputStream stream(&bytes);
    io::CodedOutputStream output(&stream);
    output.SetSerializationDeterministic(true);
    if (!message.SerializePartialToCodedStream(&output) || output.HadError()) {
      Fail(message.GetDescriptor(), "serialize failed");
    }
  }
  return bytes;
}

// The plain bytes, each map in its own order: as long as the deterministic
// ones, and parsed back to them.
void CheckPlainBytes(const Message& message, const std::string& deterministic) {
  std::string plain;
  if (!message.SerializePartialToString(&plain)) {
    Fail(message.GetDescriptor(), "serialize failed");
  }
  if (plain.size() != deterministic.size()) {
    Fail(message.GetDescriptor(), "plain and deterministic bytes differ in size");
  }
  if (plain == deterministic) return;
  std::unique_ptr<Message> back(message.NewInstance());
  if (!back->ParsePartialFromString(plain) || Bytes(*back) != deterministic) {
    Fail(message.GetDescriptor(), "plain bytes parse back to other contents");
  }
}

std::string Text(const Message& message) {
  std::string text;
  if (!TextFormat::Printer().WriteToString(message, &text)) {
    Fail(message.GetDescriptor(), "print failed");
  }
  return text;
}

template <typename T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The declared fields of `type` and the extensions its pool knows.
std::vector<const FieldDescriptor*> AllFields(const Descriptor* type) {
  std::vector<const FieldDescriptor*> fields;
  for (int i = 0; i < type->field_count(); ++i) fields.push_back(type->field(i));
  type->file()->pool()->FindAllExtensions(type, &fields);
  return fields;
}

void CompareReflected(const Message& a, const Message& b, const std::string& path);

// Element `index` of a repeated field (-1: the singular value) of `a` and
// `b`, each read through its own reflection.
void CompareValue(const Message& a, const Message& b, const FieldDescriptor* field, int index,
                  const std::string& path) {
  const Reflection* ra = a.GetReflection();
  const Reflection* rb = b.GetReflection();
  const bool repeated = index >= 0;
  const std::string where = path + "." + field->name() +
                            (repeated ? "[" + std::to_string(index) + "]" : std::string());
  bool same = true;
  switch (field->cpp_type()) {
#define TVX_COMPARE(CPP, NAME)                                                        \
  case FieldDescriptor::CPPTYPE_##CPP:                                                \
    same = repeated ? SameBits(ra->GetRepeated##NAME(a, field, index),                \
                               rb->GetRepeated##NAME(b, field, index))                \
                    : SameBits(ra->Get##NAME(a, field), rb->Get##NAME(b, field));     \
    break;
    TVX_COMPARE(INT32, Int32)
    TVX_COMPARE(INT64, Int64)
    TVX_COMPARE(UINT32, UInt32)
    TVX_COMPARE(UINT64, UInt64)
    TVX_COMPARE(FLOAT, Float)
    TVX_COMPARE(DOUBLE, Double)
    TVX_COMPARE(BOOL, Bool)
    TVX_COMPARE(ENUM, EnumValue)
#undef TVX_COMPARE
    case FieldDescriptor::CPPTYPE_STRING:
      same = repeated ? ra->GetRepeatedString(a, field, index) ==
                            rb->GetRepeatedString(b, field, index)
                      : ra->GetString(a, field) == rb->GetString(b, field);
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE:
      if (repeated) {
        CompareReflected(ra->GetRepeatedMessage(a, field, index),
                         rb->GetRepeatedMessage(b, field, index), where);
      } else {
        CompareReflected(ra->GetMessage(a, field), rb->GetMessage(b, field), where);
      }
      break;
  }
  if (!same) Fail(a.GetDescriptor(), "reflected values differ at " + where);
}

// The `size` entries of the map field `field` of `a` and `b`, in key order:
// each map lists its entries in its own order.
void CompareMapEntries(const Message& a, const Message& b, const FieldDescriptor* field,
                       int size, const std::string& path) {
  auto sorted = [&](const Message& m) {
    std::vector<const Message*> entries;
    for (int i = 0; i < size; ++i) entries.push_back(&m.GetReflection()->GetRepeatedMessage(m, field, i));
    std::stable_sort(entries.begin(), entries.end(),
                     veltra::tarvex::SortedEntryLess(field->message_type()->field(0)));
    return entries;
  };
  const std::vector<const Message*> of_a = sorted(a), of_b = sorted(b);
  for (int i = 0; i < size; ++i) {
    CompareReflected(*of_a[i], *of_b[i], path + "." + field->name() + "[" + std::to_string(i) + "]");
  }
}

// Every field of `a` and `b` through each one's reflection: the set fields
// listed, HasField, FieldSize and the values.
void CompareReflected(const Message& a, const Message& b, const std::string& path) {
  const Descriptor* type = a.GetDescriptor();
  if (b.GetDescriptor() != type) Fail(type, "descriptors differ at " + path);
  const Reflection* ra = a.GetReflection();
  const Reflection* rb = b.GetReflection();
  std::vector<const FieldDescriptor*> set_a, set_b;
  ra->ListSetFields(a, &set_a);
  rb->ListSetFields(b, &set_b);
  if (set_a != set_b) Fail(type, "listed fields differ at " + path);
  for (const FieldDescriptor* field : AllFields(type)) {
    if (field->is_repeated()) {
      const int size = ra->FieldSize(a, field);
      if (size != rb->FieldSize(b, field)) {
        Fail(type, "FieldSize differs at " + path + "." + field->name());
      }
      if (field->is_map()) {
        CompareMapEntries(a, b, field, size, path);
        continue;
      }
      for (int i = 0; i < size; ++i) CompareValue(a, b, field, i, path);
      continue;
    }
    const bool has = ra->HasField(a, field);
    if (has != rb->HasField(b, field)) {
      Fail(type, "HasField differs at " + path + "." + field->name());
    }
    // An absent sub-message reads as the default instance on both sides.
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || has) {
      CompareValue(a, b, field, -1, path);
    }
  }
}

// Everything a caller can see of `a` and `b` agrees.
void CheckSame(const Message& a, const Message& b, const char* after) {
  const Descriptor* type = a.GetDescriptor();
  const std::string step = std::string(" after ") + after;
  const std::string bytes_a = Bytes(a), bytes_b = Bytes(b);
  if (bytes_a != bytes_b) Fail(type, "bytes differ" + step);
  CheckPlainBytes(a, bytes_a);
  CheckPlainBytes(b, bytes_b);
  if (a.ByteSize() != bytes_a.size() || b.ByteSize() != bytes_b.size()) {
    Fail(type, "ByteSize is not the size written" + step);
  }
  if (a.IsInitialized() != b.IsInitialized()) Fail(type, "IsInitialized differs" + step);
  if (Text(a) != Text(b)) Fail(type, "text differs" + step);
  CompareReflected(a, b, type->name());
}

// The generated class and the dynamic message of one type.
struct Kinds {
  const Message* generated;
  const Message* dynamic;
};

Kinds KindsOf(const Descriptor* type) {
  Kinds kinds{MessageFactory::ForGeneratedTypes()->GetPrototype(type),
              DynamicOnlyFactory().GetPrototype(type)};
  if (kinds.generated == nullptr || kinds.generated->CopyMergeTable() == nullptr) {
    Fail(type, "no generated class");
  }
  if (kinds.dynamic == nullptr) Fail(type, "no dynamic prototype");
  return kinds;
}

// The bytes through chunked streams, coded streams and an arena, into a
// message of `prototype`'s kind: each must reach the flat partial parse's
// verdict and, when parsed, its bytes (`expected`).
void CheckStreams(const Message& prototype, const std::string& data, bool parsed,
                  const std::string& expected, bool dynamic) {
  const Descriptor* type = prototype.GetDescriptor();
  const int size = static_cast<int>(data.size());
  auto check = [&](const Message& message, bool ok, const char* path) {
    if (ok != parsed) Fail(type, std::string("verdict differs from the flat parse: ") + path);
    if (ok && Bytes(message) != expected) {
      Fail(type, std::string("bytes differ from the flat parse: ") + path);
    }
  };
  for (int block : {1, 2 + size % 11}) {
    io::ArrayInputStream stream(data.data(), size, block);
    std::unique_ptr<Message> message = New(prototype);
    check(*message, message->ParsePartialFromZeroCopyStream(&stream), "chunked stream");
  }
  {
    io::ArrayInputStream stream(data.data(), size, 3);
    io::CodedInputStream input(&stream);
    std::unique_ptr<Message> message = New(prototype);
    const bool ok = message->MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage();
    check(*message, ok, "coded stream");
  }
  if (dynamic) {
    io::ArrayInputStream stream(data.data(), size, 5);
    io::CodedInputStream input(&stream);
    std::unique_ptr<Message> message = New(prototype);
    const bool ok =
        ReflectiveWireFormat::ParseFromCodedStream(&input, message.get()) &&
        input.ConsumedEntireMessage();
    check(*message, ok, "reflective coded parse");
  }
  {
    Arena arena;
    Message* message = prototype.NewInstanceOnArena(&arena);
    check(*message, message->ParsePartialFromArray(data.data(), size), "arena");
  }
}

// Parses `data` into a new message of each kind, full and partial; the
// verdicts must agree. Returns the partially parsed pair, or nulls when the
// partial parse failed.
struct Parsed {
  std::unique_ptr<Message> generated;
  std::unique_ptr<Message> dynamic;
  bool comparable = false;  // holds no message-set item with other fields
};

Parsed ParseBoth(const Kinds& kinds, const std::string& data, const char* what) {
  const Descriptor* type = kinds.generated->GetDescriptor();
  const int size = static_cast<int>(data.size());
  std::unique_ptr<Message> generated = New(*kinds.generated);
  std::unique_ptr<Message> dynamic = New(*kinds.dynamic);
  const bool full = generated->ParseFromArray(data.data(), size);
  if (full != dynamic->ParseFromArray(data.data(), size)) {
    Fail(type, std::string("full parse verdicts differ: ") + what);
  }
  Parsed parsed;
  parsed.generated = New(*kinds.generated);
  parsed.dynamic = New(*kinds.dynamic);
  const bool partial = parsed.generated->ParsePartialFromArray(data.data(), size);
  if (partial != parsed.dynamic->ParsePartialFromArray(data.data(), size)) {
    Fail(type, std::string("partial parse verdicts differ: ") + what);
  }
  if (full != (partial && parsed.generated->IsInitialized())) {
    Fail(type, std::string("full parse is not the partial one and IsInitialized: ") + what);
  }
  if (!partial) {
    parsed.generated.reset();
    parsed.dynamic.reset();
    return parsed;
  }
  parsed.comparable = !HoldsItemWithOtherFields(type, data.data(), size);
  return parsed;
}

// `operation` applied to a destination of each kind (holding `destination`
// when given) with `source_generated` and `source_dynamic`: all four
// results must agree.
template <typename Operation>
void CheckCombinations(const Kinds& kinds, const std::string* destination,
                       const Message& source_generated, const Message& source_dynamic,
                       const char* what, Operation operation) {
  const Message* kind_of[2] = {kinds.generated, kinds.dynamic};
  const Message* source_of[2] = {&source_generated, &source_dynamic};
  std::unique_ptr<Message> results[2][2];
  for (int to = 0; to < 2; ++to) {
    for (int from = 0; from < 2; ++from) {
      std::unique_ptr<Message> message = New(*kind_of[to]);
      if (destination != nullptr &&
          !message->ParsePartialFromArray(destination->data(),
                                          static_cast<int>(destination->size()))) {
        Fail(message->GetDescriptor(), "destination does not parse again");
      }
      operation(message.get(), *source_of[from]);
      results[to][from] = std::move(message);
    }
  }
  CheckSame(*results[0][0], *results[1][1], what);
  CheckSame(*results[0][1], *results[1][1], what);
  CheckSame(*results[1][0], *results[1][1], what);
}

void CheckInput(const Descriptor* type, const std::string& destination,
                const std::string& source) {
  const Kinds kinds = KindsOf(type);
  Parsed parsed = ParseBoth(kinds, source, "source");
  const bool ok = parsed.generated != nullptr;
  const std::string generated_bytes = ok ? Bytes(*parsed.generated) : std::string();
  const std::string dynamic_bytes = ok ? Bytes(*parsed.dynamic) : std::string();
  CheckStreams(*kinds.generated, source, ok, generated_bytes, false);
  CheckStreams(*kinds.dynamic, source, ok, dynamic_bytes, true);
  if (!ok || !parsed.comparable) return;
  Message& generated = *parsed.generated;
  Message& dynamic = *parsed.dynamic;
  CheckSame(generated, dynamic, "parse");

  // The printed text read back into each kind.
  {
    const std::string text = Text(generated);
    std::unique_ptr<Message> from_text[2] = {New(*kinds.generated), New(*kinds.dynamic)};
    TextFormat::Parser parser;
    parser.AllowPartialMessage(true);
    const bool read = parser.ParseText(text, from_text[0].get());
    if (read != parser.ParseText(text, from_text[1].get())) {
      Fail(type, "text parse verdicts differ");
    }
    if (read) CheckSame(*from_text[0], *from_text[1], "text parse");
  }

  // Merge and copy, into an empty destination and into one that holds the
  // destination bytes when both kinds parse them alike.
  const std::string* filled = nullptr;
  if (!destination.empty()) {
    Parsed target = ParseBoth(kinds, destination, "destination");
    if (target.generated != nullptr && target.comparable) {
      CheckSame(*target.generated, *target.dynamic, "destination parse");
      filled = &destination;
    }
  }
  if (filled != nullptr) {
    // The source parsed on top of the destination, as a merge of bytes.
    std::unique_ptr<Message> merged[2] = {New(*kinds.generated), New(*kinds.dynamic)};
    bool ok[2];
    for (int kind = 0; kind < 2; ++kind) {
      io::CodedInputStream input(reinterpret_cast<const uint8_t*>(source.data()),
                                 static_cast<int>(source.size()));
      ok[kind] = merged[kind]->ParsePartialFromArray(filled->data(),
                                                     static_cast<int>(filled->size())) &&
                 merged[kind]->MergePartialFromCodedStream(&input) &&
                 input.ConsumedEntireMessage();
    }
    if (ok[0] != ok[1]) Fail(type, "verdicts of a parse merged into the destination differ");
    if (ok[0]) CheckSame(*merged[0], *merged[1], "a parse merged into the destination");
  }
  for (const std::string* into : {static_cast<const std::string*>(nullptr), filled}) {
    CheckCombinations(kinds, into, generated, dynamic, "MergeFromMessage",
                      [](Message* to, const Message& from) { to->MergeFromMessage(from); });
    CheckCombinations(kinds, into, generated, dynamic, "CopyFrom",
                      [](Message* to, const Message& from) { to->CopyFrom(from); });
    if (filled == nullptr) break;
  }

  // Clear leaves nothing (a map's entry type writes its key and value even
  // unset, so a cleared entry is only as the other kind's); the cleared
  // message parses the source again.
  generated.Clear();
  dynamic.Clear();
  if (ReflectiveWireFormat::IsMapEntryType(type)) {
    if (Bytes(generated) != Bytes(dynamic)) Fail(type, "Clear left other bytes");
  } else if (!Bytes(generated).empty() || generated.ByteSize() != 0 || !Bytes(dynamic).empty() ||
             dynamic.ByteSize() != 0) {
    Fail(type, "Clear left bytes");
  }
  CheckSame(generated, dynamic, "Clear");
  const int size = static_cast<int>(source.size());
  if (!generated.ParsePartialFromArray(source.data(), size) ||
      !dynamic.ParsePartialFromArray(source.data(), size)) {
    Fail(type, "a cleared message does not parse the source again");
  }
  if (Bytes(generated) != generated_bytes || Bytes(dynamic) != dynamic_bytes) {
    Fail(type, "a cleared message parses the source to other bytes");
  }
}

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (tarvex_fuzz::SilenceLogs(), true);
  (void)silenced;
  if (size < 2 || size > (1u << 20)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t destination_size = std::min<size_t>(data[1], size - 2);
  const std::string destination(bytes + 2, destination_size);
  const std::string source(bytes + 2 + destination_size, size - 2 - destination_size);
  tarvex_fuzz::CheckInput(tarvex_fuzz::TestSchemaTypeOf(data[0]), destination, source);
  return 0;
}
