// One const message read by eight threads at once through reflection and
// the text format: the process's first reflective access, listing and
// reading fields, printing (multi-line and short), and parsing the printed
// text back into a message of each thread's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/threads/run_together.h"
#include "tests/tarvex/threads/shared_reply.h"
#include "tests/tarvex/threads/threads_test_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

namespace tvxtest::threads {
namespace {

using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::Reflection;
using veltra::tarvex::TextFormat;

// Each set field's name with its size (repeated) or value as text.
std::string ReadThroughReflection(const Reply& reply) {
  const Reflection* reflection = reply.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListSetFields(reply, &fields);
  std::string out;
  for (const FieldDescriptor* field : fields) {
    out += field->full_name() + "=";
    if (field->is_repeated()) {
      out += std::to_string(reflection->FieldSize(reply, field));
    } else {
      std::string value;
      TextFormat::FormatFieldValue(reply, field, -1, &value);
      out += value;
    }
    out += ";";
  }
  return out;
}

TEST(ReflectionTextThreadsTest, SharedMessageReadPrintedAndParsedBack) {
  Reply shared;
  FillReply(&shared);
  const Reply& reply = shared;
  ExpectSameAsAlone([&reply](int index) {
    std::string out = ReadThroughReflection(reply) + "\n";
    const std::string text = index % 2 == 0 ? reply.ToDebugText() : reply.ToShortDebugText();
    out += text;
    Reply parsed;
    out += TextFormat::ParseText(text, &parsed) ? "\nparsed " : "\nnot parsed ";
    out += parsed.ToShortDebugText();
    return out;
  });
  const std::string text = reply.ToShortDebugText();
  EXPECT_NE(text.find("[tvxtest.threads.packed_ids]: -5"), std::string::npos) << text;
  EXPECT_NE(text.find("50: 9"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvxtest::threads
