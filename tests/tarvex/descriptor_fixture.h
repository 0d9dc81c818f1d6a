// One small schema file shared by the descriptor tests:
//
//   package p;
//   message Outer {
//     int32 foo_bar = 1;  string Foo = 2;  int32 foo = 3;
//     repeated int32 values = 4;  repeated string names = 5;
//     E kind = 6;  Inner inner = 7;  oneof choice { int32 pick = 8; }
//     message Inner { int32 x = 1; }
//     message Second { int32 a = 1; int32 b = 2; int32 c = 3; }
//     enum E { E_ZERO = 0; E_ONE = 1; E_UNO = 1; reserved 5 to 10; }
//     extensions 100 to 199;  reserved 5 to 9;
//     extend Outer { int32 scoped_ext = 100; }
//   }
//   enum Color { RED = 0; }
//   extend Outer { int32 file_ext = 101; }
//   service Svc { rpc Call(Outer) returns (Outer.Inner); }
#ifndef TESTS_TARVEX_DESCRIPTOR_FIXTURE_H_
#define TESTS_TARVEX_DESCRIPTOR_FIXTURE_H_

#include "tests/tarvex/descriptor_test_peer.h"

namespace veltra::tarvex {

inline FileSpec OuterFileSpec() {
  using F = FieldDescriptor;
  MessageSpec inner{.name = "Inner", .fields = {{.name = "x", .number = 1}}};
  MessageSpec second{.name = "Second",
                     .fields = {{.name = "a", .number = 1},
                                {.name = "b", .number = 2},
                                {.name = "c", .number = 3}}};
  EnumSpec e{.name = "E",
             .values = {{"E_ZERO", 0}, {"E_ONE", 1}, {"E_UNO", 1}},
             .reserved_ranges = {{5, 10}}};
  MessageSpec outer{
      .name = "Outer",
      .fields = {{.name = "foo_bar", .number = 1},
                 {.name = "Foo", .number = 2, .type = F::TYPE_STRING},
                 {.name = "foo", .number = 3},
                 {.name = "values", .number = 4, .label = F::LABEL_REPEATED},
                 {.name = "names", .number = 5, .type = F::TYPE_STRING,
                  .label = F::LABEL_REPEATED},
                 {.name = "kind", .number = 6, .type = F::TYPE_ENUM, .type_name = "p.Outer.E"},
                 {.name = "inner", .number = 7, .type = F::TYPE_MESSAGE,
                  .type_name = "p.Outer.Inner"},
                 {.name = "pick", .number = 8, .oneof_index = 0}},
      .oneofs = {"choice"},
      .nested_types = {inner, second},
      .enum_types = {e},
      .extensions = {{.name = "scoped_ext", .number = 100, .extendee = "p.Outer"}},
      .extension_ranges = {{100, 200}},
      .reserved_ranges = {{5, 10}}};
  return FileSpec{
      .name = "p/outer.tvx",
      .package = "p",
      .message_types = {outer},
      .enum_types = {{.name = "Color", .values = {{"RED", 0}}}},
      .extensions = {{.name = "file_ext", .number = 101, .extendee = "p.Outer"}},
      .services = {{.name = "Svc",
                    .methods = {{.name = "Call", .input_type = "p.Outer",
                                 .output_type = "p.Outer.Inner"}}}}};
}

}  // namespace veltra::tarvex

#endif  // TESTS_TARVEX_DESCRIPTOR_FIXTURE_H_
