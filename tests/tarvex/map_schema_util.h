// Helpers the map tests share: schema descriptions built in code (fields,
// map-entry types, map fields) and the bytes of a message written with or
// without deterministic order.
#ifndef TESTS_TARVEX_MAP_SCHEMA_UTIL_H_
#define TESTS_TARVEX_MAP_SCHEMA_UTIL_H_

#include <gtest/gtest.h>

#include <string>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/message.h"

namespace veltra::tarvex::testing {

inline FieldDescriptorTvx* AddField(DescriptorTvx* type, const std::string& name, int number,
                                    FieldDescriptorTvx::Label label,
                                    FieldDescriptorTvx::Type field_type,
                                    const std::string& type_name = "") {
  FieldDescriptorTvx* field = type->add_field();
  field->set_name(name);
  field->set_number(number);
  field->set_label(label);
  field->set_type(field_type);
  if (!type_name.empty()) field->set_type_name(type_name);
  return field;
}

// Adds to `holder` the map-entry type `entry` { key = 1; value = 2; }.
inline void AddMapEntryType(DescriptorTvx* holder, const std::string& entry,
                            FieldDescriptorTvx::Type key_type,
                            FieldDescriptorTvx::Type value_type,
                            const std::string& value_type_name = "") {
  DescriptorTvx* entry_type = holder->add_nested_type();
  entry_type->set_name(entry);
  entry_type->mutable_options()->set_map_entry(true);
  AddField(entry_type, "key", 1, FieldDescriptorTvx::LABEL_OPTIONAL, key_type);
  AddField(entry_type, "value", 2, FieldDescriptorTvx::LABEL_OPTIONAL, value_type,
           value_type_name);
}

// Adds to `holder` (whose full name is `holder_name`, with its leading dot)
// the map field `name` with its entry type `entry`.
inline void AddMapField(DescriptorTvx* holder, const std::string& holder_name,
                        const std::string& name, int number, const std::string& entry,
                        FieldDescriptorTvx::Type key_type, FieldDescriptorTvx::Type value_type,
                        const std::string& value_type_name = "") {
  AddMapEntryType(holder, entry, key_type, value_type, value_type_name);
  AddField(holder, name, number, FieldDescriptorTvx::LABEL_REPEATED,
           FieldDescriptorTvx::TYPE_MESSAGE, holder_name + "." + entry);
}

// The message's bytes through a coded stream, map entries in key order
// when `deterministic`.
inline std::string Serialized(const Message& message, bool deterministic) {
  std::string bytes;
  io::StringOutputStream stream(&bytes);
  {
    io::CodedOutputStream output(&stream);
    output.SetSerializationDeterministic(deterministic);
    EXPECT_TRUE(message.SerializeToCodedStream(&output));
  }
  return bytes;
}

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_MAP_SCHEMA_UTIL_H_
