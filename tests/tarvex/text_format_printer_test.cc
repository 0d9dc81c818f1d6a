// The text printer, its generator and value printers, and the debug text
// of messages.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/tarvex/reflection_test_messages.tvx.h"
#include "tests/tarvex/reflection_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

template <typename T>
const FieldDescriptor* FieldOf(const char* name) {
  // T cannot be deduced from the argument, so callers name it. It matters because refl and refl3
  // both have a TestMessage, and a field of one is not a field of the other.
  return T::default_instance().GetDescriptor()->FindFieldByName(name);
}

std::string Print(const TextFormat::Printer& printer, const Message& message) {
  std::string text;
  EXPECT_TRUE(printer.WriteToString(message, &text));
  return text;
}

// a = 1, c = { d: true }, e = [1, 2] and the unknown varint 99 = 5.
void FillSample(refl::TestMessage* message) {
  // ASSERT_TRUE leaves the enclosing function with a plain return, which is why this helper
  // returns void. The parse comes first because it replaces the whole contents, so an unknown
  // field added before it would be lost.
  ASSERT_TRUE(TextFormat::ParseText("i32: 1 sub { b: true } r_i32: [1, 2]", message));
  message->GetReflection()->UnknownFieldsForWrite(message)->AppendVarint(99, 5);
}

TEST(TextGeneratorTest, IndentsLazilyAtTheFirstByteOfEachLine) {
  std::string out;
  {
    // The inner scope ends before the output is read. The generator is declared after the stream
    // and so is destroyed first, while the stream it writes to still exists.
    io::StringOutputStream stream(&out);
    TextFormat::Printer::TextGenerator generator(&stream, false, 0);
    generator.EmitText("x\n");
    generator.Indent();
    generator.EmitText("a\nb\n");
    generator.EmitText("");  // an empty write leaves the line start alone
    generator.EmitText("c");
    generator.Outdent();
    // No indent is added here, because "c" has already begun the line. That gives "  cd": the
    // width is taken when a line gets its first byte, not when the depth changes.
    generator.EmitText("d\n");
    EXPECT_FALSE(generator.failed());
  }
  EXPECT_EQ(out, "x\n  a\n  b\n  cd\n");

  // Outdent below the base depth is refused and logged; the depth stays.
  std::string second;
  {
    io::StringOutputStream stream(&second);
    TextFormat::Printer::TextGenerator generator(&stream, false, 0);
    QuietLogScope quiet;
    generator.Outdent();
    EXPECT_EQ(generator.IndentWidth(), 0u);
  }
  std::string based;
  {
    io::StringOutputStream stream(&based);
    TextFormat::Printer::TextGenerator generator(&stream, false, 2);
    generator.Outdent();  // the base may still be lowered once
    // The width is counted in spaces, two per level. Starting at level 2 means 4 spaces; one
    // Outdent leaves 2, and that is what stands before "y".
    EXPECT_EQ(generator.IndentWidth(), 2u);
    generator.EmitText("y\n");
  }
  EXPECT_EQ(based, "  y\n");
}

// Lends `budget` buffers of 4 bytes, then refuses.
class ShortStream : public io::ZeroCopyOutputStream {
 public:
  explicit ShortStream(int budget) : budget_(budget) {}
  bool Next(void** data, int* size) override {
    // The count drops on every call, so a budget of 2 grants two buffers and refuses from the
    // third call on.
    if (budget_-- <= 0) return false;
    // The lent buffer is the tail of the string itself. Growing the string on the next call may
    // move it, so a writer has to be done with one buffer before it asks for another.
    text.append(4, '\0');
    *data = &text[text.size() - 4];
    *size = 4;
    return true;
  }
  // Cuts the unused end off the last buffer. Without it the zero bytes added by Next would stay in
  // the text.
  void BackUp(int count) override { text.resize(text.size() - count); }
  int64_t ByteCount() const override { return static_cast<int64_t>(text.size()); }
  std::string text;

 private:
  int budget_;
};

TEST(TextPrinterTest, AStreamThatRefusesBuffersFailsThePrint) {
  refl::TestMessage message;
  FillSample(&message);
  // Two buffers of 4 bytes hold 8 bytes: the seven of "i32: 1\n" and the "s" of "sub". Printing
  // breaks off there and reports failure, but the bytes already handed over are not taken back.
  ShortStream refusing(2);
  EXPECT_FALSE(TextFormat::PrintToStream(message, &refusing));
  EXPECT_EQ(refusing.text, "i32: 1\ns");  // the prefix stays

  ShortStream ample(100);
  EXPECT_TRUE(TextFormat::PrintToStream(message, &ample));
  // What was not used went back to the stream.
  EXPECT_EQ(ample.text, "i32: 1\nsub {\n  b: true\n}\nr_i32: 1\nr_i32: 2\n99: 5\n");
}

TEST(TextPrinterTest, DefaultOneLineAndIndentedForms) {
  refl::TestMessage message;
  FillSample(&message);
  TextFormat::Printer printer;
  EXPECT_EQ(Print(printer, message),
            "i32: 1\nsub {\n  b: true\n}\nr_i32: 1\nr_i32: 2\n99: 5\n");
  printer.SetSingleLineMode(true);
  // In single-line mode a space stands where the line break would be, also after the last field,
  // so the text ends in a space.
  EXPECT_EQ(Print(printer, message), "i32: 1 sub { b: true } r_i32: 1 r_i32: 2 99: 5 ");
  printer.SetSingleLineMode(false);
  printer.SetInitialIndentLevel(1);
  EXPECT_EQ(Print(printer, message),
            "  i32: 1\n  sub {\n    b: true\n  }\n  r_i32: 1\n  r_i32: 2\n  99: 5\n");
}

TEST(TextPrinterTest, PrinterOptions) {
  refl::TestMessage message;
  FillSample(&message);
  // This has to be a merge: a parse would discard what FillSample put in. The empty list adds
  // nothing, so r_d does not appear in any of the outputs.
  ASSERT_TRUE(TextFormat::MergeText("[refl.ext_i32]: 4 r_s: [\"abcdef\", \"abc\"] r_d: []",
                                    &message));
  {
    TextFormat::Printer printer;
    printer.SetUseShortRepeatedPrimitives(true);
    printer.SetUseFieldNumber(true);
    printer.SetHideUnknownFields(true);
    printer.SetTruncateStringFieldLongerThan(3);
    // The bracket form applies to the numeric r_i32 but not to strings, so r_s keeps one line per
    // element. Truncation starts above the limit: "abcdef" is cut to three characters and marked,
    // while "abc", exactly three long, stays whole. The unknown field 99 is hidden.
    EXPECT_EQ(Print(printer, message),
              "1: 1\n11 {\n  7: true\n}\n12: [1, 2]\n"
              "19: \"abc...<truncated>...\"\n19: \"abc\"\n100: 4\n");
  }
  {
    TextFormat::Printer printer;
    printer.SetInsertSilentMarker(true);
    printer.SetHideUnknownFields(true);
    printer.SetSingleLineMode(true);
    // The marker is written once, after the first field's colon; the colons and braces that follow
    // are normal.
    EXPECT_EQ(Print(printer, message),
              "i32: \t 1 sub { b: true } r_i32: 1 r_i32: 2 r_s: \"abcdef\" r_s: \"abc\" "
              "[refl.ext_i32]: 4 ");
  }
  {
    // The marker lands before the first brace when a message comes first.
    refl::TestMessage nested;
    ASSERT_TRUE(TextFormat::ParseText("sub { i32: 1 } r_i32: 2", &nested));
    TextFormat::Printer printer;
    printer.SetInsertSilentMarker(true);
    EXPECT_EQ(Print(printer, nested), "sub \t {\n  i32: 1\n}\nr_i32: 2\n");
  }
}

TEST(TextPrinterTest, DeclarationOrderPutsExtensionsLast) {
  // Field 33 comes after 11 in number order and in declaration order, so
  // move an extension and a low field around instead.
  refl::TestMessage message;
  ASSERT_TRUE(TextFormat::ParseText("[refl.ext_i32]: 1 opt: 2 i32: 3", &message));
  TextFormat::Printer printer;
  printer.SetPrintMessageFieldsInIndexOrder(true);
  // The text names the extension first, then opt, then i32. The output follows the index order of
  // the declared fields instead, and the extension comes after them.
  EXPECT_EQ(Print(printer, message), "i32: 3\nopt: 2\n[refl.ext_i32]: 1\n");
}

TEST(TextPrinterTest, UnknownFieldsByKind) {
  refl::TestMessage message;
  UnknownFieldSet* unknown = message.GetReflection()->UnknownFieldsForWrite(&message);
  unknown->AppendFixed32(1, 42);
  unknown->AppendFixed64(2, 0x1234);
  unknown->AppendVarint(3, static_cast<uint64_t>(-1));
  unknown->AppendLengthDelimited(4)->assign("abc");
  // These bytes also form a valid message, so they print as a block: 0x08 opens field 1 as a
  // varint, and 0x96 0x01 decodes to 22 + 1 * 128 = 150.
  unknown->AppendLengthDelimited(5)->assign("\x08\x96\x01");
  unknown->AppendLengthDelimited(6);  // empty: a string, not a message
  unknown->AppendGroup(7)->AppendVarint(8, 1);
  TextFormat::Printer printer;
  // Fixed-width values print as hex padded to 8 or 16 digits, so 42 becomes 0x0000002a. Varints
  // print as unsigned decimals, which turns the stored -1 into 18446744073709551615, since an
  // unknown field carries no sign information.
  EXPECT_EQ(Print(printer, message),
            "1: 0x0000002a\n"
            "2: 0x0000000000001234\n"
            "3: 18446744073709551615\n"
            "4: \"abc\"\n"
            "5 {\n  1: 150\n}\n"
            "6: \"\"\n"
            "7 {\n  8: 1\n}\n");
  printer.SetSingleLineMode(true);
  // Forty characters are 14 for the first field with its space, 22 for the second, and the 4 of
  // "3: 1", where the third value is cut after its first digit.
  EXPECT_EQ(Print(printer, message).substr(0, 40), "1: 0x0000002a 2: 0x0000000000001234 3: 1");
}

TEST(TextPrinterTest, NestedUnknownBytesStopAtTheBudget) {
  // Twelve levels of length-delimited field 1 around a varint.
  std::string bytes = "\x08\x01";
  // Each round puts a tag byte and a one-byte length in front, so the text grows by 2 bytes per
  // level, from 2 to 26. The length therefore always fits in a single byte; many more rounds would
  // need a longer length encoding.
  for (int i = 0; i < 12; ++i) bytes = std::string("\x0a") + char(bytes.size()) + bytes;
  UnknownFieldSet fields;
  fields.AppendLengthDelimited(1)->assign(bytes);
  std::string text;
  ASSERT_TRUE(TextFormat::UnknownFieldsToString(fields, &text));
  // Ten levels open as blocks, then the rest prints as a quoted string.
  EXPECT_EQ(text.find("1: 1\n"), std::string::npos);
  // Twenty spaces are ten levels of two. The bytes left at that depth begin with the tag 0x0a,
  // which is the line feed character, and so the quoted string starts with \n.
  EXPECT_NE(text.find(std::string(20, ' ') + "1: \"\\n"), std::string::npos);
}

TEST(TextPrinterTest, FormatFieldValuePrintsOnlyTheValue) {
  refl3::TestMessage message;
  ASSERT_TRUE(TextFormat::ParseText("e: 7 r_e: [BLUE] f: 0.1 sub { i32: 1 } r_s: ['q\\'']",
                                    &message));
  // The old content proves that the call replaces the output string and does not append to it. The
  // same string is then reused for the later calls.
  std::string out = "junk";
  TextFormat::FormatFieldValue(message, FieldOf<refl3::TestMessage>("e"), -1, &out);
  // The value 7 has no name in this enum, so the digits are printed; the index is -1 because e is
  // singular, while repeated fields are asked for by element.
  EXPECT_EQ(out, "7");
  TextFormat::FormatFieldValue(message, FieldOf<refl3::TestMessage>("r_e"), 0, &out);
  EXPECT_EQ(out, "BLUE");
  TextFormat::FormatFieldValue(message, FieldOf<refl3::TestMessage>("f"), -1, &out);
  EXPECT_EQ(out, "0.1");
  TextFormat::FormatFieldValue(message, FieldOf<refl3::TestMessage>("r_s"), 0, &out);
  EXPECT_EQ(out, "\"q\\'\"");
  TextFormat::FormatFieldValue(message, FieldOf<refl3::TestMessage>("sub"), -1, &out);
  // For a message field the value is its list of fields, with neither the field name nor the
  // surrounding braces.
  EXPECT_EQ(out, "i32: 1\n");
}

TEST(ValuePrinterTest, StringsFloatsAndUtf8) {
  class Collect : public TextFormat::BaseTextGenerator {
   public:
    void Emit(const char* text, size_t size) override { out.append(text, size); }
    std::string out;
  };
  const std::string bytes("a\n\xff", 3);
  TextFormat::Printer::DebugStringFieldValuePrinter plain;
  TextFormat::Printer::FastFieldValuePrinterUtf8Escaping utf8;
  // One row pairs a printer with the method to call on it. The same three bytes go through all
  // four rows, so only the printer and the choice between string and bytes can change the result.
  struct Case {
    const TextFormat::FastFieldValuePrinter* printer;
    bool as_bytes;
    const char* expected;
  } const cases[] = {
      {&plain, false, "\"a\\n\\377\""},
      {&plain, true, "\"a\\n\\377\""},
      {&utf8, false, "\"a\\n\xff\""},
      {&utf8, true, "\"a\\n\\377\""},
  };
  // The UTF-8 printer passes bytes from 0x80 up through unchanged in strings, even the lone 0xff,
  // but still escapes the line break. For bytes fields it escapes just as the plain printer does.
  for (const Case& c : cases) {
    Collect generator;
    if (c.as_bytes) {
      c.printer->WriteBytes(bytes, &generator);
    } else {
      c.printer->WriteString(bytes, &generator);
    }
    EXPECT_EQ(generator.out, c.expected);
  }
  Collect generator;
  plain.WriteFloat(std::numeric_limits<float>::quiet_NaN(), &generator);
  plain.WriteFloat(0.1f, &generator);
  plain.WriteDouble(-std::numeric_limits<double>::infinity(), &generator);
  plain.WriteEnum(5, "NAME", &generator);
  plain.WriteUInt64(std::numeric_limits<uint64_t>::max(), &generator);
  // All values share one generator, so they stand side by side without separators. 0.1f prints as
  // 0.1, not as the longer digits of its double value, and the enum prints its name and ignores
  // the number 5.
  EXPECT_EQ(generator.out, "nan0.1-infNAME18446744073709551615");

  TextFormat::FieldValuePrinter legacy;
  EXPECT_EQ(legacy.FormatBytes(bytes), "\"a\\n\\377\"");
  EXPECT_EQ(legacy.FormatInt64(-3), "-3");
  EXPECT_EQ(legacy.FormatMessageStart(refl::TestMessage(), -1, 0, true), " { ");
}

TEST(TextPrinterTest, CustomValueAndMessagePrinters) {
  class Hashed : public TextFormat::FieldValuePrinter {
   public:
    std::string FormatInt32(int32_t value) const override { return "#" + std::to_string(value); }
  };
  class Starred : public TextFormat::FastFieldValuePrinter {
   public:
    void WriteString(const std::string& value,
                     TextFormat::BaseTextGenerator* generator) const override {
      generator->EmitText("*" + value + "*");
    }
  };
  class Summary : public TextFormat::CustomMessagePrinter {
   public:
    void Print(const Message&, bool, TextFormat::BaseTextGenerator* generator) const override {
      generator->EmitText("(sub)\n");
    }
  };
  refl::TestMessage message;
  ASSERT_TRUE(TextFormat::ParseText("i32: 1 s: \"x\" sub { i32: 2 } r_i32: 3", &message));
  TextFormat::Printer printer;
  // The printer takes over the objects it accepts, so those created inline with new are not
  // deleted here.
  printer.SetValuePrinterLegacy(new Hashed);
  EXPECT_TRUE(printer.AddFieldPrinter(FieldOf<refl::TestMessage>("s"), new Starred));
  Starred* spare = new Starred;
  // A second printer for the same field is refused and the first stays in place. The spare is then
  // offered again with a null field, refused again, and deleted exactly once.
  EXPECT_FALSE(printer.AddFieldPrinter(FieldOf<refl::TestMessage>("s"), spare));
  EXPECT_FALSE(printer.AddFieldPrinter(nullptr, spare));
  delete spare;  // refused printers stay the caller's
  EXPECT_TRUE(printer.AddMessagePrinter(refl::TestMessage::default_instance().GetDescriptor(), new Summary));
  // The printer registered for the type of the top-level message replaces its whole output, so
  // neither the "#" nor the "*" formatting gets a chance to show.
  EXPECT_EQ(Print(printer, message), "(sub)\n");

  TextFormat::Printer fields_only;
  fields_only.SetValuePrinterLegacy(new Hashed);
  EXPECT_TRUE(fields_only.AddFieldPrinter(FieldOf<refl::TestMessage>("s"), new Starred));
  // Without a message printer the default layout returns. The field printer takes over s, and the
  // default value printer handles the integers, including the one inside sub.
  EXPECT_EQ(Print(fields_only, message),
            "i32: #1\ns: *x*\nsub {\n  i32: #2\n}\nr_i32: #3\n");
}

TEST(TextPrinterTest, MapEntriesPrintInKeyOrderWithKeyAndValue) {
  // message Holder { map<string, int32> m = 1; } as a dynamic message.
  FileDescriptorTvx file;
  file.set_name("tf_map/holder.tvx");
  file.set_package("tf_map");
  DescriptorTvx* holder = file.add_message_type();
  holder->set_name("Holder");
  DescriptorTvx* entry = holder->add_nested_type();
  entry->set_name("MEntry");
  // This option is what makes MEntry a map entry, not an ordinary nested message; the field m
  // below then refers to it as a repeated message.
  entry->mutable_options()->set_map_entry(true);
  for (const auto& [name, number, type] :
       {std::tuple{"key", 1, FieldDescriptorTvx::TYPE_STRING},
        std::tuple{"value", 2, FieldDescriptorTvx::TYPE_INT32}}) {
    FieldDescriptorTvx* field = entry->add_field();
    field->set_name(name);
    field->set_number(number);
    field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    field->set_type(type);
  }
  FieldDescriptorTvx* map = holder->add_field();
  map->set_name("m");
  map->set_number(1);
  map->set_label(FieldDescriptorTvx::LABEL_REPEATED);
  map->set_type(FieldDescriptorTvx::TYPE_MESSAGE);
  // The leading dot marks the name as fully qualified, from the package down to the nested entry
  // type.
  map->set_type_name(".tf_map.Holder.MEntry");
  DescriptorPool pool;
  ASSERT_NE(pool.BuildFile(file), nullptr);
  // Pool, factory and message are declared in this order so that they are destroyed in reverse:
  // the message goes before the factory that made its prototype, and the pool with the descriptors
  // goes last.
  DynamicMessageFactory factory(&pool);
  std::unique_ptr<Message> message(
      factory.GetPrototype(pool.FindMessageTypeByName("tf_map.Holder"))->NewInstance());

  // Entries come out sorted by key, and an entry without a value still
  // shows the value field.
  ASSERT_TRUE(TextFormat::ParseText("m { key: \"b\" value: 2 } m { key: \"a\" }", message.get()));
  TextFormat::Printer printer;
  EXPECT_EQ(Print(printer, *message),
            "m {\n  key: \"a\"\n  value: 0\n}\nm {\n  key: \"b\"\n  value: 2\n}\n");
}

TEST(DebugTextTest, ShortUtf8AndMultiLineForms) {
  refl::TestMessage message;
  ASSERT_TRUE(TextFormat::ParseText("i32: 1 u32: 2", &message));
  EXPECT_EQ(message.ToShortDebugText(), "i32: 1 u32: 2");
  refl::TestMessage empty;
  EXPECT_EQ(empty.ToShortDebugText(), "");
  ASSERT_TRUE(TextFormat::ParseText("sub { sub { } }", &message));
  EXPECT_EQ(message.ToShortDebugText(), "sub { sub { } }");

  refl::TestMessage text;
  ASSERT_TRUE(TextFormat::ParseText("s: \"\xc3\xa9\"", &text));
  // The two bytes 0xc3 0xa9 are one character in UTF-8. The default form escapes them byte by byte
  // in octal, as 303 and 251, while the UTF-8 form leaves them as they are.
  EXPECT_EQ(text.ToDebugText(), "s: \"\\303\\251\"\n");
  EXPECT_EQ(text.ToUtf8DebugText(), "s: \"\xc3\xa9\"\n");
}

}  // namespace
}  // namespace veltra::tarvex
