// A map whose values are messages with required fields: an entry whose
// value is absent stands for the value type's default instance, which is
// what the map holds once it is built from the entries. Whichever side of
// the field is newer, IsInitialized gives one verdict, the missing-fields
// text names the same path, and the verdict agrees with a parse of the
// bytes the message writes. A key given twice is judged by its last entry,
// the one the map keeps, on every path.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/tarvex/map_schema_util.h"
#include "tests/tarvex/test_text_util.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/text_format.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime reports every allocation to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#define TVX_TEST_COUNTS_ALLOCATIONS 1
#endif

namespace veltra::tarvex {
namespace {

using ::veltra::tarvex::testing::FromHex;
using ::veltra::tarvex::testing::ToHex;

using ::veltra::tarvex::testing::AddField;
using ::veltra::tarvex::testing::AddMapField;

// A tvx2 file of package mv:
//   message Req { required int32 a = 1; }
//   message M { map<int32, Req> v = 1; }   // entry M.VEntry
FileDescriptorTvx MapOfRequiredFile() {
  FileDescriptorTvx file;
  file.set_name("mv/map_of_required.tvx");
  file.set_package("mv");
  DescriptorTvx* req = file.add_message_type();
  req->set_name("Req");
  AddField(req, "a", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* m = file.add_message_type();
  m->set_name("M");
  AddMapField(m, ".mv.M", "v", 1, "VEntry", FieldDescriptorTvx::TYPE_INT32,
              FieldDescriptorTvx::TYPE_MESSAGE, ".mv.Req");
  return file;
}

class MapMessageValueTest : public ::testing::Test {
 protected:
  MapMessageValueTest() {
    EXPECT_NE(pool_.BuildFile(MapOfRequiredFile()), nullptr);
    type_ = pool_.FindMessageTypeByName("mv.M");
    field_ = type_->FindFieldByName("v");
  }

  std::unique_ptr<Message> NewM() {
    return std::unique_ptr<Message>(factory_.GetPrototype(type_)->NewInstance());
  }

  // The verdict a parse of the message's own bytes gives.
  bool ParsedBytesInitialized(const Message& message) {
    std::string bytes;
    EXPECT_TRUE(message.SerializePartialToString(&bytes));
    std::unique_ptr<Message> parsed = NewM();
    EXPECT_TRUE(parsed->ParsePartialFromString(bytes));
    return parsed->IsInitialized();
  }

  DescriptorPool pool_;
  DynamicMessageFactory factory_;
  const Descriptor* type_ = nullptr;
  const FieldDescriptor* field_ = nullptr;
};

// The ways an entry gets into the field, each with the verdict it must
// get: an absent value is the default Req, which lacks `a`.
struct EntryCase {
  const char* name;
  std::function<void(Message*, const FieldDescriptor*)> add;
  bool initialized;
  const char* missing;
};

TEST_F(MapMessageValueTest, OneVerdictWhicheverSideIsNewer) {
  const FieldDescriptor* value_field = field_->message_type()->map_value();
  const FieldDescriptor* a = pool_.FindMessageTypeByName("mv.Req")->FindFieldByName("a");
  const EntryCase cases[] = {
      {"entry with nothing set",
       [](Message* m, const FieldDescriptor* f) { m->GetReflection()->AddMessage(m, f); }, false,
       "v[0].value.a"},
      {"entry with only a key",
       [](Message* m, const FieldDescriptor* f) {
         Message* entry = m->GetReflection()->AddMessage(m, f);
         entry->GetReflection()->SetInt32(entry, f->message_type()->map_key(), 4);
       },
       false, "v[0].value.a"},
      {"entry whose value lacks a",
       [value_field](Message* m, const FieldDescriptor* f) {
         Message* entry = m->GetReflection()->AddMessage(m, f);
         entry->GetReflection()->MutableMessage(entry, value_field);
       },
       false, "v[0].value.a"},
      {"entry whose value has a",
       [value_field, a](Message* m, const FieldDescriptor* f) {
         Message* entry = m->GetReflection()->AddMessage(m, f);
         Message* value = entry->GetReflection()->MutableMessage(entry, value_field);
         value->GetReflection()->SetInt32(value, a, 1);
       },
       true, ""},
      {"map value inserted by key",
       [](Message* m, const FieldDescriptor* f) {
         MapKey key;
         key.SetInt32Value(3);
         MapValueRef value;
         m->GetReflection()->InsertOrLookupMapValue(m, f, key, &value);
       },
       false, "v[0].value.a"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> m = NewM();
    c.add(m.get(), field_);
    const Reflection* reflection = m->GetReflection();
    // As written: one side newer than the other.
    EXPECT_EQ(m->IsInitialized(), c.initialized);
    EXPECT_EQ(m->MissingFieldsText(), c.missing);
    EXPECT_EQ(ParsedBytesInitialized(*m), c.initialized);
    // The map side read (built from the entries when they were newer).
    EXPECT_EQ(reflection->MapSize(*m, field_), 1);
    EXPECT_EQ(m->IsInitialized(), c.initialized);
    EXPECT_EQ(m->MissingFieldsText(), c.missing);
    // The entries view read (built from the map when it was newer).
    EXPECT_EQ(reflection->FieldSize(*m, field_), 1);
    reflection->GetRepeatedMessage(*m, field_, 0);
    EXPECT_EQ(m->IsInitialized(), c.initialized);
    EXPECT_EQ(m->MissingFieldsText(), c.missing);
    EXPECT_EQ(ParsedBytesInitialized(*m), c.initialized);

    // A copy judges as the original does.
    std::unique_ptr<Message> copy = NewM();
    copy->CopyFrom(*m);
    EXPECT_EQ(copy->IsInitialized(), c.initialized);
  }
}

TEST_F(MapMessageValueTest, BytesOfAnEntryWithoutValueParseAsItsDefault) {
  // 0A 00: one entry, neither key nor value written.
  std::unique_ptr<Message> m = NewM();
  {
    QuietLogScope quiet;
    EXPECT_FALSE(m->ParseFromString(FromHex("0a 00")));
  }
  ASSERT_TRUE(m->ParsePartialFromString(FromHex("0a 00")));
  EXPECT_FALSE(m->IsInitialized());
  EXPECT_EQ(m->MissingFieldsText(), "v[0].value.a");
  // 0A 04 12 02 08 05: an entry whose value has a = 5.
  ASSERT_TRUE(m->ParseFromString(FromHex("0a 04 12 02 08 05")));
  EXPECT_TRUE(m->IsInitialized());
  std::string bytes;
  ASSERT_TRUE(m->SerializeToString(&bytes));
  EXPECT_EQ(ToHex(bytes), "0a 06 08 00 12 02 08 05");
}


// A tvx2 file of package md:
//   message W { required int32 y = 1; }
//   message V { required int32 x = 1; optional W w = 2; }
//   message M {
//     map<string, V> m = 1;
//     optional group G = 2 { map<string, V> m = 1; }
//     extensions 100 to 199;
//   }
//   message E { map<string, V> m = 1; }
//   extend M { optional E e = 100; }
FileDescriptorTvx RepeatedKeyFile() {
  FileDescriptorTvx file;
  file.set_name("md/repeated_key.tvx");
  file.set_package("md");
  DescriptorTvx* w = file.add_message_type();
  w->set_name("W");
  AddField(w, "y", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  DescriptorTvx* v = file.add_message_type();
  v->set_name("V");
  AddField(v, "x", 1, FieldDescriptorTvx::LABEL_REQUIRED, FieldDescriptorTvx::TYPE_INT32);
  AddField(v, "w", 2, FieldDescriptorTvx::LABEL_OPTIONAL, FieldDescriptorTvx::TYPE_MESSAGE, ".md.W");
  DescriptorTvx* m = file.add_message_type();
  m->set_name("M");
  AddMapField(m, ".md.M", "m", 1, "MEntry", FieldDescriptorTvx::TYPE_STRING,
              FieldDescriptorTvx::TYPE_MESSAGE, ".md.V");
  DescriptorTvx* g = m->add_nested_type();
  g->set_name("G");
  AddMapField(g, ".md.M.G", "m", 1, "MEntry", FieldDescriptorTvx::TYPE_STRING,
              FieldDescriptorTvx::TYPE_MESSAGE, ".md.V");
  AddField(m, "g", 2, FieldDescriptorTvx::LABEL_OPTIONAL, FieldDescriptorTvx::TYPE_GROUP, ".md.M.G");
  DescriptorTvx::ExtensionRange* range = m->add_extension_range();
  range->set_start(100);
  range->set_end(200);
  DescriptorTvx* e = file.add_message_type();
  e->set_name("E");
  AddMapField(e, ".md.E", "m", 1, "MEntry", FieldDescriptorTvx::TYPE_STRING,
              FieldDescriptorTvx::TYPE_MESSAGE, ".md.V");
  FieldDescriptorTvx* extension = file.add_extension();
  extension->set_name("e");
  extension->set_number(100);
  extension->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  extension->set_type(FieldDescriptorTvx::TYPE_MESSAGE);
  extension->set_type_name(".md.E");
  extension->set_extendee(".md.M");
  return file;
}

// Entries of a map<string, V> field numbered 1, each 0A <length> 0A 01 <key> 12 <value>.
const char kKLacksX[] = "0a 05 0a 01 6b 12 00 ";                       // k: {}
const char kKHasX[] = "0a 07 0a 01 6b 12 02 08 01 ";                   // k: {x: 1}
const char kKLacksY[] = "0a 09 0a 01 6b 12 04 08 01 12 00 ";           // k: {x: 1 w {}}
const char kKFull[] = "0a 0b 0a 01 6b 12 06 08 01 12 02 08 02 ";       // k: {x: 1 w {y: 2}}
const char kJLacksX[] = "0a 05 0a 01 6a 12 00 ";                       // j: {}
const char kJHasX[] = "0a 07 0a 01 6a 12 02 08 01 ";                   // j: {x: 1}

// Where the map stands: in M itself, in its group, or in the message of an
// extension of M.
struct Holder {
  const char* name;
  // The bytes of an M whose map holds `entries`.
  std::function<std::string(const std::string& entries)> wrap;
  // The message of M that holds the map.
  std::function<Message*(Message* m)> inner;
};

// The states the map field can be in after the parse or after entries
// written through the entries view; the first two read paths off such a
// view.
struct View {
  const char* name;
  std::function<void(Message* inner, const FieldDescriptor* map)> enter;
};
const View kViews[] = {
    {"as parsed (map current), or entries view newer (written through reflection)",
     [](Message*, const FieldDescriptor*) {}},
    {"both current (map built from the entries)",
     [](Message* inner, const FieldDescriptor* map) {
       inner->GetReflection()->MapSize(*inner, map);
     }},
    {"map newer",
     [](Message* inner, const FieldDescriptor* map) {
       MapEntryCursor cursor = inner->GetReflection()->MapBegin(inner, map);
       cursor.MutableValueRef();
     }},
    {"entries view rebuilt from the map",
     [](Message* inner, const FieldDescriptor* map) {
       MapEntryCursor cursor = inner->GetReflection()->MapBegin(inner, map);
       cursor.MutableValueRef();
       inner->GetReflection()->FieldSize(*inner, map);
     }},
};

// The entries of field 1 in `bytes` (each 0a <length> <entry>) added one by
// one through reflection's entries view, in order: the view is then the
// newer side and may hold a key twice (a parse puts them in the map).
void AddEntriesThroughView(Message* m, const FieldDescriptor* map, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ASSERT_EQ(bytes[at], '\x0a');
    ++at;
    uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t byte = static_cast<uint8_t>(bytes[at++]);
      length |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if (byte < 0x80) break;
    }
    ASSERT_TRUE(m->GetReflection()->AddMessage(m, map)->ParsePartialFromString(
        bytes.substr(at, static_cast<size_t>(length))));
    at += static_cast<size_t>(length);
  }
}

std::string Varint(uint64_t value) {
  std::string out;
  for (; value >= 0x80; value >>= 7) out += static_cast<char>(value | 0x80);
  out += static_cast<char>(value);
  return out;
}
std::string Delimited(char tag, const std::string& body) {
  return tag + Varint(body.size()) + body;
}

// Random maps of field 1 checked against the rule that the last entry of
// each key is the one that counts: the verdict on every side of the field,
// and the missing-fields text off the entries (the names of the counted
// entries that lack the leaf, in order). `key_bytes` writes an entry's key
// field for a key number. Few keys among many entries make keys repeat;
// the large maps give the key index many candidates.
void CheckAgainstLastEntryRule(const Message& prototype,
                               const std::function<std::string(int)>& key_bytes,
                               const std::string& leaf) {
  const FieldDescriptor* field = prototype.GetDescriptor()->field(0);
  const std::string complete_value = Delimited('\x12', FromHex("08 01"));
  std::mt19937 random(72);
  for (int round = 0; round < 300; ++round) {
    const int size = 1 + static_cast<int>(random() % (round % 10 == 0 ? 600 : 40));
    const int keys = 1 + static_cast<int>(random() % (size + 1));
    const unsigned lacking_in_8 = 1 + random() % 7;
    std::vector<int> key_of(size);
    std::vector<bool> lacks(size);
    std::string bytes;
    for (int i = 0; i < size; ++i) {
      key_of[i] = static_cast<int>(random() % keys);
      lacks[i] = random() % 8 < lacking_in_8;
      bytes += Delimited('\x0a', key_bytes(key_of[i]) +
                                     (lacks[i] ? Delimited('\x12', "") : complete_value));
    }
    bool expected = true;
    std::string expected_text;
    for (int i = 0; i < size; ++i) {
      bool last = true;
      for (int j = i + 1; j < size && last; ++j) last = key_of[j] != key_of[i];
      if (!last || !lacks[i]) continue;
      expected = false;
      if (!expected_text.empty()) expected_text += ", ";
      expected_text += field->name() + "[" + std::to_string(i) + "].value." + leaf;
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + ToHex(bytes));
    for (const View& view : kViews) {
      SCOPED_TRACE(view.name);
      std::unique_ptr<Message> m(prototype.NewInstance());
      // The first two views read the entries as written, through the view.
      const bool through_view = &view == &kViews[0] || &view == &kViews[1];
      if (through_view) {
        AddEntriesThroughView(m.get(), field, bytes);
      } else {
        ASSERT_TRUE(m->ParsePartialFromString(bytes));
      }
      view.enter(m.get(), field);
      EXPECT_EQ(m->IsInitialized(), expected);
      // Off the map the names follow its order; the entries' names are exact.
      if (through_view) EXPECT_EQ(m->MissingFieldsText(), expected_text);
    }
  }
}

class MapRepeatedKeyTest : public ::testing::Test {
 protected:
  MapRepeatedKeyTest() {
    EXPECT_NE(pool_.BuildFile(RepeatedKeyFile()), nullptr);
    type_ = pool_.FindMessageTypeByName("md.M");
  }

  std::unique_ptr<Message> NewM() {
    return std::unique_ptr<Message>(factory_.GetPrototype(type_)->NewInstance());
  }

  // The verdict of a strict parse of `bytes` into a fresh M.
  bool StrictParse(const std::string& bytes) {
    QuietLogScope quiet;
    return NewM()->ParseFromString(bytes);
  }
  // The verdict of a strict text parse of `text` into a fresh M.
  bool StrictTextParse(const std::string& text) {
    QuietLogScope quiet;
    std::unique_ptr<Message> m = NewM();
    return TextFormat::ParseText(text, m.get());
  }

  DescriptorPool pool_;
  DynamicMessageFactory factory_;
  const Descriptor* type_ = nullptr;
};

TEST_F(MapRepeatedKeyTest, TheLastEntryOfEachKeyDecidesOnEveryPath) {
  const FieldDescriptor* g = type_->FindFieldByName("g");
  const FieldDescriptor* e = pool_.FindExtensionByName("md.e");
  const Holder holders[] = {
      {"in the message", [](const std::string& entries) { return FromHex(entries); },
       [](Message* m) { return m; }},
      {"in a group", [](const std::string& entries) { return FromHex("13 " + entries + "14"); },
       [g](Message* m) { return m->GetReflection()->MutableMessage(m, g); }},
      {"in an extension's message",
       [](const std::string& entries) {
         const std::string inner = FromHex(entries);
         return FromHex("a2 06") + static_cast<char>(inner.size()) + inner;
       },
       [e](Message* m) { return m->GetReflection()->MutableMessage(m, e); }},
  };
  struct Order {
    const char* name;
    std::string entries;
    bool initialized;
    const char* missing_leaf;  // how the missing path ends, when one is missing
  };
  const Order orders[] = {
      {"a key once, complete", kKHasX, true, ""},
      {"a key once, lacking x", kKLacksX, false, "value.x"},
      {"lacking x, then complete", std::string(kKLacksX) + kKHasX, true, ""},
      {"complete, then lacking x", std::string(kKHasX) + kKLacksX, false, "value.x"},
      {"nested lacking y, then complete", std::string(kKLacksY) + kKFull, true, ""},
      {"complete, then nested lacking y", std::string(kKFull) + kKLacksY, false, "value.w.y"},
      {"two keys, each last complete", std::string(kKLacksX) + kJLacksX + kKHasX + kJHasX, true,
       ""},
      {"two keys, the other lacking x last",
       std::string(kKLacksX) + kJHasX + kKHasX + kJLacksX, false, "value.x"},
      {"lacking x, replaced by one lacking y", std::string(kKLacksX) + kKLacksY, false,
       "value.w.y"},
      {"lacking x, complete, lacking x again", std::string(kKLacksX) + kKHasX + kKLacksX, false,
       "value.x"},
  };
  for (const Holder& holder : holders) {
    for (const Order& order : orders) {
      const std::string bytes = holder.wrap(order.entries);
      SCOPED_TRACE(std::string(holder.name) + ", " + order.name + ": " + ToHex(bytes));
      EXPECT_EQ(StrictParse(bytes), order.initialized);
      for (const View& view : kViews) {
        SCOPED_TRACE(view.name);
        std::unique_ptr<Message> m = NewM();
        ASSERT_TRUE(m->ParsePartialFromString(bytes));
        Message* inner = holder.inner(m.get());
        view.enter(inner, inner->GetDescriptor()->FindFieldByName("m"));
        EXPECT_EQ(m->IsInitialized(), order.initialized);
        const std::string missing = m->MissingFieldsText();
        EXPECT_EQ(missing.empty(), order.initialized) << missing;
        if (!order.initialized) {
          EXPECT_NE(missing.find("m["), std::string::npos) << missing;
          EXPECT_EQ(missing.substr(missing.size() - std::strlen(order.missing_leaf)),
                    order.missing_leaf);
        }
        std::string text;
        ASSERT_TRUE(TextFormat::WriteToString(*m, &text));
        EXPECT_EQ(StrictTextParse(text), order.initialized) << text;
        std::string written;
        ASSERT_TRUE(m->SerializePartialToString(&written));
        EXPECT_EQ(StrictParse(written), order.initialized) << ToHex(written);
      }
    }
  }
}

TEST_F(MapRepeatedKeyTest, EachCountedEntryIsNamedOnce) {
  // Of five entries, k and i come twice: k's complete value replaces its
  // first, and i's value lacking x its first, which lacks w.y. The entries
  // that count and lack something are 1 (j) and 4 (i).
  const std::string bytes = FromHex(std::string(kKLacksX) + kJLacksX + kKHasX +
                                    "0a 09 0a 01 69 12 04 08 01 12 00 " +  // i: {x: 1 w {}}
                                    "0a 05 0a 01 69 12 00");               // i: {}
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    std::unique_ptr<Message> m = NewM();
    const bool through_view = &view == &kViews[0] || &view == &kViews[1];
    if (through_view) {
      AddEntriesThroughView(m.get(), type_->FindFieldByName("m"), bytes);
    } else {
      ASSERT_TRUE(m->ParsePartialFromString(bytes));
    }
    view.enter(m.get(), type_->FindFieldByName("m"));
    EXPECT_FALSE(m->IsInitialized());
    const std::string missing = m->MissingFieldsText();
    if (through_view) {
      EXPECT_EQ(missing, "m[1].value.x, m[4].value.x");
    } else {
      // Read off the map, in its order: two of its three values, each once.
      EXPECT_EQ(missing.size(), std::strlen("m[0].value.x, m[1].value.x")) << missing;
      EXPECT_NE(missing.find(".value.x, "), std::string::npos) << missing;
      EXPECT_EQ(missing.rfind(".value.x"), missing.size() - std::strlen(".value.x")) << missing;
    }
  }
}


TEST_F(MapMessageValueTest, RandomMapsOfIntKeysCountTheLastEntryOfEachKey) {
  CheckAgainstLastEntryRule(
      *factory_.GetPrototype(type_), [](int key) { return "\x08" + Varint(key * 977); }, "a");
}

TEST_F(MapRepeatedKeyTest, RandomMapsOfStringKeysCountTheLastEntryOfEachKey) {
  CheckAgainstLastEntryRule(
      *factory_.GetPrototype(type_),
      [](int key) { return Delimited('\x0a', "key" + std::to_string(key)); }, "x");
}

#if defined(TVX_TEST_COUNTS_ALLOCATIONS)
// The runtime keeps every hook it is given (null removes none), so the hook
// is installed once and counts only while `counting` is set.
bool counting = false;
size_t allocations = 0;
void CountAllocation(const volatile void*, size_t) {
  if (counting) ++allocations;
}
void IgnoreFree(const volatile void*) {}
#endif

TEST_F(MapRepeatedKeyTest, AFailingVerdictStopsAtTheFirstLackingEntryThatCounts) {
#if !defined(TVX_TEST_COUNTS_ALLOCATIONS)
  GTEST_SKIP() << "counts allocations in the sanitizer build only";
#else
  // Every value lacks x, and a complete entry after them replaces the last
  // one: the first entry decides, once the keys after it show that none
  // replaces it. The verdict allocates as much for 2,000 entries as for
  // 200, where filing each lacking entry's key would allocate per entry.
  auto allocations_of_verdict = [&](int size, const View& view) {
    std::string bytes;
    for (int i = 0; i < size; ++i) {
      bytes += Delimited('\x0a', Delimited('\x0a', "key" + std::to_string(i)) +
                                     Delimited('\x12', ""));
    }
    bytes += Delimited('\x0a', Delimited('\x0a', "key" + std::to_string(size - 1)) +
                                   Delimited('\x12', FromHex("08 01")));
    std::unique_ptr<Message> m = NewM();
    EXPECT_TRUE(m->ParsePartialFromString(bytes));
    view.enter(m.get(), type_->FindFieldByName("m"));
    allocations = 0;
    counting = true;
    const bool initialized = m->IsInitialized();
    counting = false;
    EXPECT_FALSE(initialized);
    return allocations;
  };
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
  ASSERT_TRUE(installed);
  for (const View& view : {kViews[0], kViews[1]}) {
    SCOPED_TRACE(view.name);
    EXPECT_EQ(allocations_of_verdict(2000, view), allocations_of_verdict(200, view));
  }
#endif
}

}  // namespace
}  // namespace veltra::tarvex
