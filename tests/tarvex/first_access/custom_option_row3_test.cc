// A tvx3 string inside a message-typed custom option. UTF-8 is accepted and
// reads back on the program's first descriptor access; bytes that are not
// UTF-8 would fail when the options are parsed back, so tvxgen refuses them
// and so does the runtime's build, with its error and without hanging (its
// report used to print the options under the generated pool's lock). A
// program of its own under a CTest timeout.
#include <gtest/gtest.h>

#include <string>

#include "tests/tarvex/first_access/described_file.h"
#include "tests/tarvex/first_access/row3.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace tvxtest::fa3 {
namespace {

TEST(CustomOptionRow3Test, Utf8ValueReadsBackOnFirstAccess) {
  const veltra::tarvex::Descriptor* t = T::default_instance().GetDescriptor();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->options().GetExtension(label).text(), "caf\xc3\xa9");
}

TEST(CustomOptionRow3Test, ValueThatIsNotUtf8IsRefusedByTheBuild) {
  struct Case {
    const char* name;
    std::string setting;
    std::string error;
  };
  const Case kCases[] = {
      {"bad_name_form", "option (tvxtest.fa3.label).text = \"\\xff\\xfe\";",
       "Value must be valid UTF-8 for string option \"tvxtest.fa3.Label.text\"."},
      {"bad_aggregate", "option (tvxtest.fa3.label) = { text: \"\\xff\\xfe\" };",
       "Error while parsing option value for \"label\": Value must be valid UTF-8 for string "
       "field \"tvxtest.fa3.Label.text\"."},
  };
  CaptureLog();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("tvxtest/") + c.name + ".tvx";
    ASSERT_TRUE(RegisterDescribedFile(
        name,
        "syntax = \"tvx3\";\npackage tvxtest." + std::string(c.name) + ";\n"
        "import \"tests/tarvex/first_access/row3.tvx\";\n"
        "message Bad { " + c.setting + " }\n",
        {"veltra/tarvex/descriptor.tvx", "tests/tarvex/first_access/row3.tvx"}));
    EXPECT_EQ(veltra::tarvex::DescriptorPool::GeneratedPool()->FindFileByName(name), nullptr);
    ASSERT_FALSE(CapturedLog().empty());
    EXPECT_NE(CapturedLog().back().find(c.error), std::string::npos) << CapturedLog().back();
  }
}

}  // namespace
}  // namespace tvxtest::fa3
