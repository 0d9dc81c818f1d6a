// Custom options set through a dotted name that leaves a required field of
// the option's type unset. tvxgen refuses such a schema, and a program that
// compiles the option's types in refuses the same file when its generated
// pool builds it (the file is described at run time, as tvxgen would not
// write it); the generated pool also refuses such options of types that
// only the pool defines. A program of its own under a CTest timeout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/first_access/described_file.h"
#include "tests/tarvex/first_access/required_unset.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace tvxtest::fa6 {
namespace {

const std::vector<std::string> kImports = {"veltra/tarvex/descriptor.tvx",
                                           "tests/tarvex/first_access/required_unset.tvx"};

TEST(CustomOptionRequiredUnsetTest, TvxgenAndTheProgramRefuseAlike) {
  // Registers and builds the options' file; the compiled MessageOptions
  // knows (opt) and (g) from here on.
  ASSERT_NE(Plain::default_instance().GetDescriptor(), nullptr);
  struct Form {
    const char* what;
    std::string name;
    std::string message;
    std::string option;
  };
  const Form forms[] = {
      {"message form", "tvxtest/unset_message.tvx", "BadMessage", "(tvxtest.fa6.opt).other"},
      {"group form", "tvxtest/unset_group.tvx", "BadGroup", "(tvxtest.fa6.g).gother"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    const std::string text =
        "syntax = \"tvx2\";\npackage tvxtest.bad;\n"
        "import \"tests/tarvex/first_access/required_unset.tvx\";\n"
        "message " + form.message + " { option " + form.option + " = 1; }\n";
    // tvxgen's own words are in its tests; linked into this program, its
    // pool reads the options through the compiled options class as well.
    const std::string verdict = TvxgenVerdict(form.name, text, kImports);
    EXPECT_EQ(verdict.rfind(form.name + ":4:", 0), 0u) << verdict;

    CaptureLog();
    ASSERT_TRUE(RegisterDescribedFile(form.name, text, kImports));
    EXPECT_EQ(veltra::tarvex::DescriptorPool::GeneratedPool()->FindFileByName(form.name),
              nullptr);
    ASSERT_EQ(CapturedLog().size(), 2u);
    EXPECT_EQ(CapturedLog()[0], "Invalid tvx descriptor for file \"" + form.name + "\":");
    EXPECT_EQ(CapturedLog()[1].rfind(
                  "  tvxtest.bad." + form.message +
                      ": Some options could not be correctly parsed using the tvx descriptors "
                      "compiled into this binary.\nUnparsed options: ",
                  0),
              0u)
        << CapturedLog()[1];
  }
}

// The generated pool builds under its lock: a file with an option of a
// type only the pool defines (which the compiled options class keeps as an
// unknown field), an unknown option and an option that does not parse back
// is refused with all three errors, in the order of the elements, under
// one heading.
TEST(CustomOptionRequiredUnsetTest, GeneratedPoolReportsEveryErrorInOrder) {
  ASSERT_NE(Plain::default_instance().GetDescriptor(), nullptr);
  const std::string name = "tvxtest/own_required.tvx";
  const std::string text =
      "syntax = \"tvx2\";\npackage tvxtest.own;\n"
      "import \"tests/tarvex/first_access/required_unset.tvx\";\n"
      "import \"veltra/tarvex/descriptor.tvx\";\n"
      "extend veltra.tarvex.MessageOptions {\n"
      "  optional group H = 50310 { required int32 hneed = 1; optional int32 hother = 2; }\n"
      "}\n"
      "message A { option (h).hother = 1; }\n"
      "message B { option (nope) = 1; }\n"
      "message C { option (tvxtest.fa6.opt).other = 2; }\n";
  CaptureLog();
  ASSERT_TRUE(RegisterDescribedFile(name, text, kImports));
  EXPECT_EQ(veltra::tarvex::DescriptorPool::GeneratedPool()->FindFileByName(name), nullptr);
  const std::vector<std::string>& log = CapturedLog();
  ASSERT_EQ(log.size(), 4u) << testing::PrintToString(log);
  EXPECT_EQ(log[0], "Invalid tvx descriptor for file \"tvxtest/own_required.tvx\":");
  EXPECT_EQ(log[1],
            "  tvxtest.own.A: Option \"(h).hother\" leaves required field \"tvxtest.own.H.hneed\" "
            "unset.");
  EXPECT_EQ(log[2],
            "  tvxtest.own.B: Option \"(nope)\" unknown. Ensure that your tvx definition file "
            "imports the tvx which defines the option.");
  EXPECT_EQ(log[3].rfind("  tvxtest.own.C: Some options could not be correctly parsed using the "
                         "tvx descriptors compiled into this binary.\nUnparsed options: ",
                         0),
            0u)
      << log[3];
}

}  // namespace
}  // namespace tvxtest::fa6
