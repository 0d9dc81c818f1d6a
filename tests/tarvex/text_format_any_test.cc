// Any type URLs, and Any values expanded by the printer and the parser.
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tarvex/text_format_any_test_messages.tvx.h"
#include "tests/tarvex/text_format_test_messages.tvx.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/error_collector.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {

namespace {

const std::string kGroup1Url = std::string(kAnyHostPrefix) + "tf.Holder.Group1";

class RecordingCollector : public io::ErrorCollector {
 public:
  void AddError(int32_t line, int32_t column, const std::string& message) override {
    errors.push_back(std::to_string(line) + ":" + std::to_string(column) + ": " + message);
  }
  std::vector<std::string> errors;
};

std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

void RecordLogLine(LogLevel level, const char*, int32_t line, const std::string& text) {
  LoggedLines().push_back(std::to_string(level) + "@" + std::to_string(line) + " " + text);
}

TEST(AnyTypeUrlTest, SplitBuildAndHostPrefixes) {
  struct {
    const char* url;
    bool ok;
    const char* prefix;
    const char* name;
  } const cases[] = {
      {"type.veltra.dev/a.B", true, "type.veltra.dev/", "a.B"},
      {"/x", true, "/", "x"},
      {"a/b/c", true, "a/b/", "c"},
      {"a.B/", false, "", ""},
      {"a.B", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string prefix = "", name = "";
    EXPECT_EQ(SplitAnyTypeUrl(c.url, &prefix, &name), c.ok) << c.url;
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(name, c.name);
  }
  std::string name;
  EXPECT_TRUE(AnyTypeName("h/p.M", &name));
  EXPECT_EQ(name, "p.M");
  EXPECT_EQ(AnyTypeUrl("p.M", "h"), "h/p.M");
  EXPECT_EQ(AnyTypeUrl("p.M", "h/"), "h/p.M");
  EXPECT_EQ(AnyTypeUrl("p.M", ""), "/p.M");

  // The default lookup takes the two host prefixes byte for byte.
  Any any;
  TextFormat::Finder finder;
  const Descriptor* group1 = tf::Holder::Group1::default_instance().GetDescriptor();
  EXPECT_EQ(finder.LookupAnyType(&any, kAnyHostPrefix, "tf.Holder.Group1"), group1);
  EXPECT_EQ(finder.LookupAnyType(&any, kAnyAltHostPrefix, "tf.Holder.Group1"), group1);
  EXPECT_EQ(finder.LookupAnyType(&any, "type.veltra.dev", "tf.Holder.Group1"), nullptr);
  EXPECT_EQ(finder.LookupAnyType(&any, "elsewhere.dev/", "tf.Holder.Group1"), nullptr);
  EXPECT_EQ(finder.LookupAnyType(&any, kAnyHostPrefix, "tf.Nope"), nullptr);
}

TEST(AnyTypeUrlTest, FindAnyFieldsGoesByNameNumberAndType) {
  const FieldDescriptor* url = nullptr;
  const FieldDescriptor* value = nullptr;
  Any any;
  ASSERT_TRUE(FindAnyFields(any, &url, &value));
  EXPECT_EQ(url->name(), "type_url");
  EXPECT_EQ(value->name(), "value");

  tf::Holder holder;
  url = value = nullptr;
  EXPECT_FALSE(FindAnyFields(holder, &url, &value));
  EXPECT_EQ(url, nullptr);

  // The right name with a bytes field 1 is no Any.
  FileDescriptorTvx file;
  file.set_name("wrong.tvx");
  file.set_package("veltra.tarvex");
  DescriptorTvx* wrong_any = file.add_message_type();
  wrong_any->set_name("Any");
  for (const auto& [name, number] : {std::pair{"type_url", 1}, std::pair{"value", 2}}) {
    FieldDescriptorTvx* field = wrong_any->add_field();
    field->set_name(name);
    field->set_number(number);
    field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    field->set_type(FieldDescriptorTvx::TYPE_BYTES);
  }
  DescriptorPool pool;
  const FileDescriptor* wrong = pool.BuildFile(file);
  ASSERT_NE(wrong, nullptr);
  DynamicMessageFactory factory;
  std::unique_ptr<Message> impostor(factory.GetPrototype(wrong->message_type(0))->NewInstance());
  EXPECT_FALSE(FindAnyFields(*impostor, &url, &value));
}

// A pool built from untrusted descriptions may declare its own
// veltra.tarvex.Any with a repeated field 1 or 2. That is no Any: the
// printer prints it field by field (it never fails on content), and the
// parser takes its fields as an ordinary message's and refuses the
// expanded form. Only the singular shape expands.
TEST(AnyTextTest, AnAnyWithARepeatedFieldIsAnOrdinaryMessage) {
  struct {
    bool url_repeated;
    bool value_repeated;
  } const shapes[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  const std::string url = std::string(kAnyHostPrefix) + "veltra.tarvex.Any";
  for (const auto& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.url_repeated) + std::to_string(shape.value_repeated));
    FileDescriptorTvx file;
    file.set_name("own_any.tvx");
    file.set_package("veltra.tarvex");
    DescriptorTvx* own_any = file.add_message_type();
    own_any->set_name("Any");
    for (const auto& [name, number, type, repeated] :
         {std::tuple{"type_url", 1, FieldDescriptorTvx::TYPE_STRING, shape.url_repeated},
          std::tuple{"value", 2, FieldDescriptorTvx::TYPE_BYTES, shape.value_repeated}}) {
      FieldDescriptorTvx* field = own_any->add_field();
      field->set_name(name);
      field->set_number(number);
      field->set_label(repeated ? FieldDescriptorTvx::LABEL_REPEATED
                                : FieldDescriptorTvx::LABEL_OPTIONAL);
      field->set_type(type);
    }
    DescriptorPool pool;
    ASSERT_NE(pool.BuildFile(file), nullptr);
    DynamicMessageFactory factory;
    const Message* prototype = factory.GetPrototype(pool.FindMessageTypeByName(kAnyFullTypeName));
    ASSERT_NE(prototype, nullptr);
    std::unique_ptr<Message> any(prototype->NewInstance());
    const bool singular = !shape.url_repeated && !shape.value_repeated;
    const FieldDescriptor* url_field = nullptr;
    const FieldDescriptor* value_field = nullptr;
    EXPECT_EQ(FindAnyFields(*any, &url_field, &value_field), singular);

    // The URL names this very type, so the singular shape expands its
    // empty payload.
    const std::string plain =
        "type_url: \"" + url + "\" value: \"\"" + (shape.url_repeated ? " type_url: \"x\"" : "");
    TextFormat::Parser parser;
    ASSERT_TRUE(parser.ParseText(plain, any.get()));
    const std::string printed = any->ToShortDebugText();
    if (singular) {
      EXPECT_EQ(printed, "[" + url + "] { }");
    } else {
      EXPECT_EQ(printed, "type_url: \"" + url + "\"" +
                             (shape.url_repeated ? " type_url: \"x\"" : "") + " value: \"\"");
    }
    std::unique_ptr<Message> reparsed(prototype->NewInstance());
    ASSERT_TRUE(parser.ParseText(printed, reparsed.get()));
    EXPECT_EQ(reparsed->ToShortDebugText(), printed);

    RecordingCollector collector;
    TextFormat::Parser expanded;
    expanded.RecordErrorsTo(&collector);
    std::unique_ptr<Message> target(prototype->NewInstance());
    EXPECT_EQ(expanded.ParseText("[" + url + "] { }", target.get()), singular);
    EXPECT_EQ(collector.errors.empty(), singular);
  }
}

TEST(AnyFieldPairTest, PackHoldsAndUnpack) {
  // A generated Any keeps its string slots private, so the pair works on
  // two slots of the test's own.
  internal::ArenaStringPtr type_url;
  internal::ArenaStringPtr value;
  type_url.InitDefault();
  value.InitDefault();
  tf::Holder::Group1 payload;
  ASSERT_TRUE(TextFormat::ParseText("a: 9", &payload));
  AnyFieldPair pair(&type_url, &value);
  ASSERT_TRUE(pair.PackDefault(nullptr, payload));
  EXPECT_EQ(type_url.Get(), kGroup1Url);
  EXPECT_TRUE(pair.HoldsType("tf.Holder.Group1"));
  EXPECT_FALSE(pair.HoldsType("Group1"));
  EXPECT_FALSE(pair.HoldsType(kGroup1Url));
  tf::Holder::Group1 out;
  ASSERT_TRUE(pair.Unpack(&out));
  EXPECT_EQ(out.a(), 9);
  tf::Holder holder;
  EXPECT_FALSE(pair.Unpack(&holder));
  type_url.Destroy(internal::ArenaStringPtr::EmptyDefault{}, nullptr);
  value.Destroy(internal::ArenaStringPtr::EmptyDefault{}, nullptr);
}

TEST(AnyTextTest, PrintsAndParsesExpandedValues) {
  tf::Holder holder;
  const std::string text =
      "req: 1\n"
      "any {\n"
      "  [" + kGroup1Url + "] {\n"
      "    a: 5\n"
      "  }\n"
      "}\n";
  ASSERT_TRUE(TextFormat::ParseText(text, &holder));
  ASSERT_TRUE(holder.has_any());
  EXPECT_EQ(holder.any().type_url(), kGroup1Url);
  EXPECT_EQ(holder.any().value(), "\x08\x05");
  EXPECT_EQ(holder.ToDebugText(), text);
  EXPECT_EQ(holder.ToShortDebugText(),
            "req: 1 any { [" + kGroup1Url + "] { a: 5 } }");

  // The plain printer keeps the two fields.
  std::string raw;
  ASSERT_TRUE(TextFormat::WriteToString(holder, &raw));
  EXPECT_EQ(raw, "req: 1\nany {\n  type_url: \"" + kGroup1Url + "\"\n  value: \"\\010\\005\"\n}\n");
}

TEST(AnyTextTest, UnexpandableValuesPrintRaw) {
  struct {
    std::string url;
    std::string value;
    const char* log;  // empty: nothing logged
  } const cases[] = {
      {"no-slash", "", ""},
      {"elsewhere.dev/tf.Holder.Group1", "",
       "1@2065 Can't print tvx content: tvx type elsewhere.dev/tf.Holder.Group1 not found"},
      // Field 2 declares five bytes and holds none.
      {kGroup1Url, "\x12\x05", "1@2074 type.veltra.dev/tf.Holder.Group1: failed to parse contents"},
  };
  for (const auto& c : cases) {
    Any any;
    any.set_type_url(c.url);
    any.set_value(c.value);
    LoggedLines().clear();
    const LogHandler previous = SetLogHandler(RecordLogLine);
    const std::string text = any.ToShortDebugText();
    SetLogHandler(previous);
    std::string expected = "type_url: \"" + c.url + "\"";
    if (!c.value.empty()) expected += " value: \"\\022\\005\"";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(LoggedLines(), std::string(c.log).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.log});
  }
}

TEST(AnyTextTest, PayloadsAreDynamicMessagesOfTheFoundType) {
  // The payload is parsed into a dynamic message of the type the URL
  // names, so fields the type does not know print by number.
  Any any;
  any.set_type_url(kGroup1Url);
  any.set_value(std::string("\x08\x05\x10\x01", 4));
  EXPECT_EQ(any.ToShortDebugText(), "[" + kGroup1Url + "] { a: 5 2: 1 }");
}

TEST(AnyTextTest, ParserErrors) {
  struct {
    std::string text;
    const char* error;
  } const cases[] = {
      {"req: 1 any { [elsewhere.dev/tf.Holder.Group1] { } }",
       "0:46: Could not find type \"elsewhere.dev/tf.Holder.Group1\" stored in "
       "veltra.tarvex.Any."},
      {"req: 1 any { [" + kGroup1Url + "] { a: 1 } [" + kGroup1Url + "] { a: 2 } }",
       "0:101: Non-repeated Any specified multiple times."},
      {"req: 1 any { [" + std::string(kAnyHostPrefix) + "tf.Holder] { } }",
       "0:45: Value of type \"tf.Holder\" stored in veltra.tarvex.Any has missing required "
       "fields"},
      {"req: 1 any { [host.dev] { } }", "0:22: Expected \"/\", found \"]\"."},
  };
  for (const auto& c : cases) {
    tf::Holder holder;
    RecordingCollector collector;
    TextFormat::Parser parser;
    parser.RecordErrorsTo(&collector);
    EXPECT_FALSE(parser.ParseText(c.text, &holder)) << c.text;
    ASSERT_EQ(collector.errors.size(), 1u) << c.text;
    EXPECT_EQ(collector.errors[0], c.error);
  }

  // A partial payload is accepted when partial messages are.
  tf::Holder holder;
  TextFormat::Parser partial;
  partial.AllowPartialMessage(true);
  ASSERT_TRUE(partial.ParseText(
      "any { [" + std::string(kAnyHostPrefix) + "tf.Holder]: { } }", &holder));
  EXPECT_EQ(holder.any().type_url(), std::string(kAnyHostPrefix) + "tf.Holder");
  EXPECT_EQ(holder.any().value(), "");
}

TEST(AnyTextTest, NestedAnyValuesSpendTheRecursionBudget) {
  std::string text = "req: 1";
  for (int i = 0; i < 3; ++i) {
    text = "any { [" + std::string(kAnyHostPrefix) + "tf.Holder] { " + text + " } }";
  }
  tf::Holder holder;
  TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  RecordingCollector collector;
  parser.RecordErrorsTo(&collector);
  parser.SetRecursionLimit(5);
  EXPECT_FALSE(parser.ParseText(text, &holder));
  ASSERT_EQ(collector.errors.size(), 1u);
  EXPECT_NE(collector.errors[0].find("recursion limit of 5."), std::string::npos);
}

// Occurrences of `piece` in `text`.
size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

TEST(AnyTextTest, NestedAnyValuesExpandWithinOneDepthBudget) {
  // 10,000 Any values, each the payload of the one around it, around an
  // empty innermost Any. The wire bytes are put together from the headers
  // outermost first, so that building them stays linear.
  const std::string url = std::string(kAnyHostPrefix) + "veltra.tarvex.Any";
  constexpr int kLevels = 10000;
  std::vector<std::string> headers;  // innermost first
  size_t inner_size = 0;
  for (int i = 0; i < kLevels - 1; ++i) {
    std::string header = "\x0a" + std::string(1, static_cast<char>(url.size())) + url + "\x12";
    for (size_t n = inner_size; ; n >>= 7) {
      if (n < 0x80) {
        header.push_back(static_cast<char>(n));
        break;
      }
      header.push_back(static_cast<char>((n & 0x7f) | 0x80));
    }
    inner_size += header.size();
    headers.push_back(std::move(header));
  }
  std::string value;
  value.reserve(inner_size);
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) value += *it;
  Any outer;
  outer.set_type_url(url);
  outer.set_value(value);

  // The budget is the wire format's recursion limit of 100 levels: the
  // outer Any and 98 payloads below it expand, and the Any at level 100
  // prints as its two fields, the rest of the nesting as quoted bytes.
  const std::string text = outer.ToShortDebugText();
  EXPECT_EQ(CountOf(text, "[" + url + "] { "), 99u);
  EXPECT_EQ(CountOf(text, "type_url: \"" + url + "\" value: \""), 1u);
  EXPECT_EQ(text.substr(text.size() - 2 * 99), [] {
    std::string closers;
    for (int i = 0; i < 99; ++i) closers += " }";
    return closers;
  }());

  // Nesting that fits in the budget expands down to the innermost, empty
  // payload: here the three innermost levels.
  Any shallow;
  shallow.set_type_url(url);
  shallow.set_value(headers[1] + headers[0]);
  EXPECT_EQ(shallow.ToShortDebugText(), "[" + url + "] { [" + url + "] { [" + url + "] { } } }");
}

}  // namespace
}  // namespace veltra::tarvex
