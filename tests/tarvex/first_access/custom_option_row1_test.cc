// First descriptor access of a message whose option is an aggregate of a
// type declared in another file, with a field of a type from a third file:
// filling that value resolves the field's lazily kept type while the
// generated pool is locked for the build. It must not wait for that lock.
// A program of its own under a CTest timeout: a deadlock fails it.
#include <gtest/gtest.h>

#include "tests/tarvex/first_access/row1.tvx.h"
#include "tests/tarvex/first_access/row1_opts.tvx.h"
#include "veltra/tarvex/descriptor.h"

namespace tvxtest::fa1 {
namespace {

TEST(CustomOptionRow1Test, AggregateOfATypeWithAFieldFromAnotherFile) {
  const veltra::tarvex::Descriptor* t = T::default_instance().GetDescriptor();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->options().GetExtension(opts::o).a(), 1);
  EXPECT_FALSE(t->options().GetExtension(opts::o).has_sub());
  EXPECT_NE(t->file()->DebugString().find("option (.tvxtest.fa1.opts.o) = {\n    a: 1\n  };"),
            std::string::npos)
      << t->file()->DebugString();
  // The lazily kept type resolves after the build as before.
  const veltra::tarvex::Descriptor* opt = t->options().GetExtension(opts::o).GetDescriptor();
  EXPECT_EQ(opt->FindFieldByName("sub")->message_type()->full_name(), "tvxtest.fa1.oth.Sub");
}

}  // namespace
}  // namespace tvxtest::fa1
