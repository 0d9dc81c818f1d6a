// Schemas the build writes from tvxgen's reserved macro list use every
// name on it as a field, an enum value and, for an object-like macro, a
// message name (make_macro_schema.cmake). This file and the generated
// sources include every header the list was derived from before the
// generated code, so a macro tvxgen leaves as it is breaks the build of this
// test; the checks below read such names back through the descriptors,
// which keep the schema's spelling.
#include "tools/tvxgen/reserved_macros/macro_headers.h"

#include "macro_names_0.tvx.h"

#include <gtest/gtest.h>

#include <string>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/reflection.h"

namespace {

namespace m = ::tvxgen_macro_names;

TEST(MacroNamesTest, FieldsNamedAfterMacrosRoundTripUnderTheirSchemaNames) {
  m::Fields0_0 message;
  message.set_BIG_ENDIAN_(1234);        // <endian.h>, through <system_error>
  message.set_FD_ZERO_(5);              // function-like, <sys/select.h>
  message.set_TVX_PREDICT_TRUE_(6);     // the runtime's own
  message.set_EOF_(-1);
  std::string bytes;
  ASSERT_TRUE(message.SerializeToString(&bytes));
  m::Fields0_0 back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.BIG_ENDIAN_(), 1234);
  EXPECT_EQ(back.FD_ZERO_(), 5);
  EXPECT_EQ(back.TVX_PREDICT_TRUE_(), 6);
  EXPECT_EQ(back.EOF_(), -1);

  const veltra::tarvex::Descriptor* type = back.GetDescriptor();
  const veltra::tarvex::Reflection* reflection = back.GetReflection();
  for (const auto& [name, value] :
       {std::pair<const char*, int>{"BIG_ENDIAN", 1234}, {"FD_ZERO", 5},
        {"TVX_PREDICT_TRUE", 6}, {"EOF", -1}}) {
    const veltra::tarvex::FieldDescriptor* field = type->FindFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_EQ(reflection->GetInt32(back, field), value) << name;
  }
}

TEST(MacroNamesTest, EnumValuesAndMessagesNamedAfterMacros) {
  const veltra::tarvex::EnumDescriptor* values = m::Values0_0_Value_Descriptor();
  const veltra::tarvex::EnumValueDescriptor* big_endian = values->FindValueByName("BIG_ENDIAN");
  ASSERT_NE(big_endian, nullptr);
  EXPECT_EQ(big_endian->number(), m::Values0_0::BIG_ENDIAN_);
  const veltra::tarvex::EnumValueDescriptor* fd_zero = values->FindValueByName("FD_ZERO");
  ASSERT_NE(fd_zero, nullptr);
  EXPECT_EQ(fd_zero->number(), m::Values0_0_Value_FD_ZERO);

  m::BIG_ENDIAN_ message;
  EXPECT_EQ(message.GetDescriptor()->full_name(), "tvxgen_macro_names.BIG_ENDIAN");
  EXPECT_EQ(m::EOF_::default_instance().GetDescriptor()->full_name(), "tvxgen_macro_names.EOF");
}

}  // namespace
