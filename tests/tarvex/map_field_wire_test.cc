// Map fields on the wire: a dynamic message whose map was written through the
// map (so only the map is current) writes the bytes of its entries, sorted by
// key when the output is deterministic, each entry with both its fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

// message Holder { map<int32, string> m = 1; } in package mw, with its
// map-entry type Holder.MEntry { int32 key = 1; string value = 2; }.
FileDescriptorTvx HolderFile() {
  FileDescriptorTvx file;
  file.set_name("mw/holder.tvx");
  file.set_package("mw");
  DescriptorTvx* holder = file.add_message_type();
  holder->set_name("Holder");
  DescriptorTvx* entry = holder->add_nested_type();
  entry->set_name("MEntry");
  entry->mutable_options()->set_map_entry(true);
  FieldDescriptorTvx* key = entry->add_field();
  key->set_name("key");
  key->set_number(1);
  key->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  key->set_type(FieldDescriptorTvx::TYPE_INT32);
  FieldDescriptorTvx* value = entry->add_field();
  value->set_name("value");
  value->set_number(2);
  value->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  value->set_type(FieldDescriptorTvx::TYPE_STRING);
  FieldDescriptorTvx* map = holder->add_field();
  map->set_name("m");
  map->set_number(1);
  map->set_label(FieldDescriptorTvx::LABEL_REPEATED);
  map->set_type(FieldDescriptorTvx::TYPE_MESSAGE);
  map->set_type_name(".mw.Holder.MEntry");
  return file;
}

class MapFieldWireTest : public ::testing::Test {
 protected:
  MapFieldWireTest() {
    const FileDescriptor* file = pool_.BuildFile(HolderFile());
    EXPECT_NE(file, nullptr);
    holder_type_ = pool_.FindMessageTypeByName("mw.Holder");
    map_field_ = holder_type_->FindFieldByName("m");
  }

  void Insert(Message* message, int32_t key, const std::string& value) {
    MapKey map_key;
    map_key.SetInt32Value(key);
    MapValueRef ref;
    message->GetReflection()->InsertOrLookupMapValue(message, map_field_, map_key, &ref);
    ref.SetStringValue(value);
  }

  std::string Serialized(const Message& message, bool deterministic) {
    std::string bytes;
    io::StringOutputStream stream(&bytes);
    {
      io::CodedOutputStream output(&stream);
      output.SetSerializationDeterministic(deterministic);
      EXPECT_TRUE(message.SerializeToCodedStream(&output));
    }
    return bytes;
  }

  DescriptorPool pool_;
  DynamicMessageFactory factory_;
  const Descriptor* holder_type_ = nullptr;
  const FieldDescriptor* map_field_ = nullptr;
};

TEST_F(MapFieldWireTest, DeterministicOutputWritesKeysInOrder) {
  std::unique_ptr<Message> holder(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  Insert(holder.get(), 3, "c");
  Insert(holder.get(), 1, "a");
  Insert(holder.get(), 2, "b");
  // Each entry: tag 0A, length 5, key 08 k, value 12 01 v.
  EXPECT_EQ(Serialized(*holder, true), std::string("\x0a\x05\x08\x01\x12\x01" "a"
                                                   "\x0a\x05\x08\x02\x12\x01" "b"
                                                   "\x0a\x05\x08\x03\x12\x01" "c",
                                                   21));
  EXPECT_EQ(holder->ByteSize(), 21u);

  // Without the flag the entries come in the map's own order; the bytes
  // parse back to the same map.
  std::unique_ptr<Message> back(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  ASSERT_TRUE(back->ParseFromString(Serialized(*holder, false)));
  EXPECT_EQ(Serialized(*back, true), Serialized(*holder, true));
}

TEST_F(MapFieldWireTest, EntryWritesBothFieldsEvenAtTheirDefaults) {
  std::unique_ptr<Message> holder(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  Insert(holder.get(), -1, "a");
  EXPECT_EQ(Serialized(*holder, true),
            std::string("\x0a\x0e\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01\x12\x01" "a", 16));

  std::unique_ptr<Message> zero(static_cast<Message*>(factory_.GetPrototype(holder_type_)->NewInstance()));
  Insert(zero.get(), 0, "");
  EXPECT_EQ(Serialized(*zero, true), std::string("\x0a\x04\x08\x00\x12\x00", 6));
}

}  // namespace
}  // namespace veltra::tarvex
