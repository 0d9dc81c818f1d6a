// First descriptor access of a message whose option type, extension and
// setting share its file: the option is interpreted while that file is
// still being built, and the option type's field of a type from another
// file is resolved then. That must neither wait for the pool's lock nor ask
// the unfinished file's lazy step (which refuses). A program of its own
// under a CTest timeout.
#include <gtest/gtest.h>

#include "tests/tarvex/first_access/row2.tvx.h"
#include "veltra/tarvex/descriptor.h"

namespace tvxtest::fa2 {
namespace {

TEST(CustomOptionRow2Test, OptionTypeDeclaredInTheFileBeingBuilt) {
  const veltra::tarvex::Descriptor* t = T::default_instance().GetDescriptor();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->options().GetExtension(o).a(), 1);
  EXPECT_EQ(t->options().GetExtension(o).sub().x(), 2);
  EXPECT_NE(t->file()->DebugString().find("option (.tvxtest.fa2.o) = {\n    a: 1\n"),
            std::string::npos)
      << t->file()->DebugString();
}

}  // namespace
}  // namespace tvxtest::fa2
