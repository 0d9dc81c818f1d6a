// Descriptors for the dynamic-message, map-field and accessor tests, built
// into a private pool with the descriptor test peer:
//
//   file "dyn/two.tvx" (tvx2), package dyn:
//   enum Color { RED = 0; GREEN = 1; BLUE = 2; }
//   message Node {
//     int32 i32 = 1; int64 i64 = 2; uint32 u32 = 3; uint64 u64 = 4;
//     float f = 5; double d = 6; bool b = 7; string s = 8; bytes by = 9;
//     Color e = 10; Node child = 11;
//     repeated int32 r_i32 = 12; repeated string r_s = 13;
//     repeated Node r_m = 14; repeated Color r_e = 15; repeated bool r_b = 16;
//     oneof pick { int32 o_int = 20; string o_str = 21; Node o_msg = 22; }
//     extensions 100 to 199;
//   }
//   message Empty {}
//   message Wide { optional int32 w0 = 1; ... w32 = 33; repeated int32 rw = 34; }
//   message IntStr { int32 key = 1; string value = 2; }   // map-entry shaped
//   message StrMsg { string key = 1; Node value = 2; }
//
//   file "dyn/three.tvx" (tvx3), package dyn3:
//   message Flag { bool flag = 1; }
//   message Opt { int32 plain = 1; optional int32 maybe = 2; }
//
// The file maker leaves string defaults and the tvx3 `optional` mark unset;
// the schema sets them through private-member access.
#ifndef TESTS_TARVEX_DYNAMIC_TEST_SCHEMA_H_
#define TESTS_TARVEX_DYNAMIC_TEST_SCHEMA_H_

#include <functional>
#include <string>

#include "tests/tarvex/descriptor_test_peer.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::dynamic_test {

template <typename Tag, typename Tag::type Member>
struct PrivateMember {
  friend typename Tag::type MemberOf(Tag) { return Member; }
};
struct StringDefaultTag {
  using type = const std::string* FieldDescriptor::*;
  friend type MemberOf(StringDefaultTag);
};
struct OptionalMarkTag {
  using type = bool FieldDescriptor::*;
  friend type MemberOf(OptionalMarkTag);
};
template struct PrivateMember<StringDefaultTag, &FieldDescriptor::default_value_string_>;
template struct PrivateMember<OptionalMarkTag, &FieldDescriptor::tvx3_optional_>;

inline FieldSpec Field(const char* name, int number, FieldDescriptor::Type type,
                       FieldDescriptor::Label label = FieldDescriptor::LABEL_OPTIONAL,
                       const char* type_name = "", int oneof = -1) {
  FieldSpec spec;
  spec.name = name;
  spec.number = number;
  spec.type = type;
  spec.label = label;
  spec.type_name = type_name;
  spec.oneof_index = oneof;
  return spec;
}

struct Schema {
  DescriptorPool pool;
  const FileDescriptor* two;
  const FileDescriptor* three;

  static Schema& Get() {
    static Schema* const schema = new Schema;
    return *schema;
  }
  const Descriptor* Type(const char* full_name) const {
    return pool.FindMessageTypeByName(full_name);
  }

 private:
  Schema() {
    internal::InitEmptyStringDefault();
    using F = FieldDescriptor;
    constexpr auto kRep = F::LABEL_REPEATED;
    MessageSpec node{"Node"};
    node.fields = {
        Field("i32", 1, F::TYPE_INT32),   Field("i64", 2, F::TYPE_INT64),
        Field("u32", 3, F::TYPE_UINT32),  Field("u64", 4, F::TYPE_UINT64),
        Field("f", 5, F::TYPE_FLOAT),     Field("d", 6, F::TYPE_DOUBLE),
        Field("b", 7, F::TYPE_BOOL),      Field("s", 8, F::TYPE_STRING),
        Field("by", 9, F::TYPE_BYTES),    Field("e", 10, F::TYPE_ENUM, F::LABEL_OPTIONAL, "dyn.Color"),
        Field("child", 11, F::TYPE_MESSAGE, F::LABEL_OPTIONAL, "dyn.Node"),
        Field("r_i32", 12, F::TYPE_INT32, kRep), Field("r_s", 13, F::TYPE_STRING, kRep),
        Field("r_m", 14, F::TYPE_MESSAGE, kRep, "dyn.Node"),
        Field("r_e", 15, F::TYPE_ENUM, kRep, "dyn.Color"), Field("r_b", 16, F::TYPE_BOOL, kRep),
        Field("o_int", 20, F::TYPE_INT32, F::LABEL_OPTIONAL, "", 0),
        Field("o_str", 21, F::TYPE_STRING, F::LABEL_OPTIONAL, "", 0),
        Field("o_msg", 22, F::TYPE_MESSAGE, F::LABEL_OPTIONAL, "dyn.Node", 0),
    };
    node.oneofs = {"pick"};
    node.extension_ranges = {{100, 200}};
    MessageSpec wide{"Wide"};
    for (int i = 0; i < 33; ++i) {
      wide.fields.push_back(Field("", i + 1, F::TYPE_INT32));
      wide.fields.back().name = "w" + std::to_string(i);
    }
    wide.fields.push_back(Field("rw", 34, F::TYPE_INT32, kRep));
    MessageSpec int_str{"IntStr"};
    int_str.fields = {Field("key", 1, F::TYPE_INT32), Field("value", 2, F::TYPE_STRING)};
    MessageSpec str_msg{"StrMsg"};
    str_msg.fields = {Field("key", 1, F::TYPE_STRING),
                      Field("value", 2, F::TYPE_MESSAGE, F::LABEL_OPTIONAL, "dyn.Node")};

    FileSpec file_two{"dyn/two.tvx", "dyn", FileDescriptor::SYNTAX_TVX2};
    file_two.message_types = {node, MessageSpec{"Empty"}, wide, int_str, str_msg};
    file_two.enum_types = {EnumSpec{"Color", {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}}}};
    two = internal::DescriptorTestPeer::Build(&pool, file_two);

    MessageSpec flag{"Flag"};
    flag.fields = {Field("flag", 1, F::TYPE_BOOL)};
    MessageSpec opt{"Opt"};
    opt.fields = {Field("plain", 1, F::TYPE_INT32), Field("maybe", 2, F::TYPE_INT32, F::LABEL_OPTIONAL, "", 0)};
    opt.oneofs = {"_maybe"};
    FileSpec file_three{"dyn/three.tvx", "dyn3", FileDescriptor::SYNTAX_TVX3};
    file_three.message_types = {flag, opt};
    three = internal::DescriptorTestPeer::Build(&pool, file_three);

    static const std::string kEmpty;
    for (const FileDescriptor* file : {two, three}) {
      for (int t = 0; t < file->message_type_count(); ++t) {
        const Descriptor* type = file->message_type(t);
        for (int i = 0; i < type->field_count(); ++i) {
          auto* field = const_cast<FieldDescriptor*>(type->field(i));
          if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
            field->*MemberOf(StringDefaultTag{}) = &kEmpty;
          }
        }
      }
    }
    const_cast<FieldDescriptor*>(Type("dyn3.Opt")->FindFieldByName("maybe"))
        ->*MemberOf(OptionalMarkTag{}) = true;
  }
};

// The text of the FATAL record `operation` raises, or "" when none.
inline std::string FatalText(const std::function<void()>& operation) {
  QuietLogScope quiet;
  try {
    operation();
  } catch (const FatalException& fatal) {
    return fatal.message();
  }
  return "";
}

}  // namespace veltra::tarvex::dynamic_test

#endif  // TESTS_TARVEX_DYNAMIC_TEST_SCHEMA_H_
