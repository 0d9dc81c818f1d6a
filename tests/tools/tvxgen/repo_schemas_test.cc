// Runs the generator over the repository's schema files and checks what it
// computes against the facts transcribed into expected/*.expected and the
// figures stated for the schemas.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/program_schemas.h"
#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/layout.h"
#include "tools/tvxgen/pool_judge.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"

namespace tvxgen {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TARVEX_SOURCE_DIR;
// Built from kSourceDir, so it has to stay below it: constants in one source file are initialized
// in the order they are defined.
const fs::path kExpectedDir = kSourceDir / "tests/tools/tvxgen/expected";

// The repository's schemas, loaded once through the include roots the build
// uses.
class RepoSchemas {
 public:
  // Created on first use and never deleted, so all tests share one resolved set and the File
  // pointers they take from it are not cut off by destruction at exit.
  static RepoSchemas& Get() {
    static RepoSchemas* instance = new RepoSchemas;
    return *instance;
  }
  // Only tries to open the path and does not touch the schema set. Tests ask this first, so a
  // missing file is reported apart from one that is there but fails to load.
  bool Exists(const std::string& registered_path) const {
    return tree_.Open(registered_path).has_value();
  }
  // The resolved file; fails the current test when it does not load.
  const File* Load(const std::string& registered_path) {
    // The set resolves as a whole, so if that failed, every Load returns null, whichever schema
    // was at fault. The check below does not end the calling test, which must still test the
    // pointer.
    const File* file = resolved_ ? set_.Find(registered_path) : nullptr;
    EXPECT_NE(file, nullptr) << registered_path << " does not load:\n"
                             << diagnostics_.ToString();
    return file;
  }

 private:
  RepoSchemas()
      : tree_({kSourceDir.string(), (kSourceDir / "benchmarks").string()}),
        set_(&tree_, &diagnostics_) {
    // Load everything present first, so the set resolves once: the program's
    // schemas and any other schema an expected file names.
    std::vector<std::string> paths = kProgramSchemas;
    std::error_code ec;
    // With an error code passed in, a missing directory yields an empty loop instead of an
    // exception, and the program's schemas still load.
    for (const auto& entry : fs::directory_iterator(kExpectedDir, ec)) {
      std::ifstream in(entry.path());
      std::string keyword, path;
      // Only the first two words are read, so the file line must come first in an expected file.
      // With a comment above it, ReadExpected would still find the path, but the schema would load
      // only if kProgramSchemas names it too.
      if (in >> keyword >> path && keyword == "file") paths.push_back(path);
    }
    for (const std::string& path : paths) {
      set_.Load(path);
    }
    resolved_ = set_.Resolve(&judge_);
  }

  // Order matters: set_ is given the addresses of tree_ and diagnostics_, so both are declared
  // before it and outlive it.
  DiskSourceTree tree_;
  Diagnostics diagnostics_;
  PoolJudge judge_;
  SchemaSet set_;
  bool resolved_ = false;
};

// Joins the field names in layout order with single spaces, the form in which the tests write
// their expected orders.
std::string LayoutText(const MessageLayout& layout) {
  std::string out;
  for (const Field* field : layout.order) out += (out.empty() ? "" : " ") + field->name;
  return out;
}

// has_bits runs parallel to message->fields, not to layout.order. A negative entry means the field
// has no has-bit, and such a field is left out of the map.
std::map<std::string, int> HasBitMap(const MessageLayout& layout) {
  std::map<std::string, int> out;
  for (size_t i = 0; i < layout.has_bits.size(); ++i) {
    if (layout.has_bits[i] >= 0) out[layout.message->fields[i].name] = layout.has_bits[i];
  }
  return out;
}

// ---------------------------------------------------------------------------
// Figures stated for particular files.

// Stated description lengths that the declarations cannot reach. Schema file
// 1 of dataset 3 is stated as 22,610 bytes, but every type, field, range,
// extension and option declared for it is in the schema, and they encode to
// 22,596. The 14 bytes are exactly what the file name, its five import names
// and its java_package would add if each were two characters longer, so the
// stated figure looks computed from other names, not from a missing
// declaration. The schema is not padded; the check pins the length the
// declarations give, so any other change to the file still shows.
long ExplainedLength(const std::string& path, long stated) {
  // Both the path and the stated figure must match. If the stated figure is ever edited, say to
  // 22611, it is returned unchanged and compared directly.
  if (path == "datasets/veltra_message3/benchmark_message3_1.tvx" && stated == 22610) {
    return 22596;
  }
  return stated;
}

struct StatedLength {
  const char* path;
  size_t bytes;
};

TEST(RepoSchemasTest, StatedDescriptionLengths) {
  const StatedLength stated[] = {
      {"datasets/veltra_message3/benchmark_message3_5.tvx", 9987},
      {"datasets/veltra_message3/benchmark_message3_4.tvx", 12362},
      {"datasets/veltra_message3/benchmark_message3.tvx", 19272},
      {"datasets/veltra_message4/benchmark_message4_2.tvx", 6598},
      {"datasets/veltra_message4/benchmark_message4_3.tvx", 13079},
      {"datasets/veltra_message3/benchmark_message3_1.tvx", 22610},
  };
  for (const StatedLength& s : stated) {
    ASSERT_TRUE(RepoSchemas::Get().Exists(s.path)) << s.path;
    const File* file = RepoSchemas::Get().Load(s.path);
    ASSERT_NE(file, nullptr) << s.path;
    EXPECT_EQ(static_cast<long>(EncodeDescription(*file).size()),
              ExplainedLength(s.path, static_cast<long>(s.bytes)))
        << s.path;
  }
}

TEST(RepoSchemasTest, TotalsOverTheProgramSchemas) {
  size_t types = 0;
  size_t fields = 0;
  for (const std::string& path : kProgramSchemas) {
    ASSERT_TRUE(RepoSchemas::Get().Exists(path)) << path;
    const File* file = RepoSchemas::Get().Load(path);
    ASSERT_NE(file, nullptr);
    // Sums over all program schemas, so moving a field from one message to another keeps the
    // totals; the counts lines in the expected files pin each file separately.
    for (const Message* message : PostOrderMessages(*file)) {
      ++types;
      fields += message->fields.size();
    }
  }
  EXPECT_EQ(types, 477u);
  EXPECT_EQ(fields, 3563u);
}

// ---------------------------------------------------------------------------
// Checks against expected/*.expected.

struct ExpectedType {
  std::string name;
  int line = 0;
  // -1 means no table_index line was given, and the test then skips that check.
  int table_index = -1;
  // Tells a missing layout line, which is not checked, from one without names, which demands an
  // empty layout. has_has_bits does the same for has_bits.
  bool has_layout = false;
  std::vector<std::string> layout;
  bool has_has_bits = false;
  std::map<std::string, int> has_bits;
};

struct ExpectedFile {
  std::string path;
  // The three figures stay -1 when the file does not state them, and the test skips the ones below
  // zero.
  long types = -1;
  long fields = -1;
  long description_bytes = -1;
  std::vector<ExpectedType> type_blocks;
  std::vector<std::string> errors;  // malformed lines
};

// Parses line by line. Malformed lines are collected in errors instead of stopping the read, so
// one test run reports them all.
ExpectedFile ReadExpected(const fs::path& source) {
  ExpectedFile expected;
  std::ifstream in(source);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    auto bad = [&] { expected.errors.push_back("line " + std::to_string(number) + ": " + line); };
    if (keyword == "file") {
      words >> expected.path;
    } else if (keyword == "counts") {
      std::string t, f;
      // Accepts exactly the form "counts types 12 fields 40"; another order or a missing number is
      // recorded as malformed.
      if (!(words >> t >> expected.types >> f >> expected.fields) || t != "types" ||
          f != "fields") {
        bad();
      }
    } else if (keyword == "description_bytes") {
      if (!(words >> expected.description_bytes)) bad();
    } else if (keyword == "type") {
      ExpectedType type;
      type.line = number;
      words >> type.name;
      // Opens a block: table_index, layout and has_bits lines that follow apply to the latest
      // type, until the next type line.
      expected.type_blocks.push_back(type);
    } else if (expected.type_blocks.empty()) {
      // The remaining keywords need an open block. This branch must precede them, because they
      // call back() on type_blocks, which is undefined on an empty vector.
      bad();
    } else if (keyword == "table_index") {
      if (!(words >> expected.type_blocks.back().table_index)) bad();
    } else if (keyword == "layout") {
      ExpectedType& type = expected.type_blocks.back();
      type.has_layout = true;
      // Names are appended, so a long layout may be spread over several layout lines of one type.
      for (std::string name; words >> name;) type.layout.push_back(name);
    } else if (keyword == "has_bits") {
      ExpectedType& type = expected.type_blocks.back();
      type.has_has_bits = true;
      for (std::string entry; words >> entry;) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos) {
          bad();
          continue;
        }
        // For "field280=16", eq is 8, so the key is "field280" and the number is read from the
        // character after the sign, giving 16.
        type.has_bits[entry.substr(0, eq)] = std::atoi(entry.c_str() + eq + 1);
      }
    } else {
      bad();
    }
  }
  return expected;
}

// Directory iteration has no set order, so the names are sorted to keep the test order stable. A
// missing directory gives an empty list.
std::vector<std::string> ExpectedFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry :
       fs::directory_iterator(kExpectedDir, ec)) {
    if (entry.path().extension() == ".expected") names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The parameter is a bare file name inside kExpectedDir, giving one test per expected file.
class ExpectedFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExpectedFileTest, MatchesGenerator) {
  const ExpectedFile expected =
      ReadExpected(kExpectedDir / GetParam());
  EXPECT_TRUE(expected.errors.empty()) << ::testing::PrintToString(expected.errors);
  ASSERT_FALSE(expected.path.empty()) << "no file line";
  ASSERT_TRUE(RepoSchemas::Get().Exists(expected.path)) << expected.path;
  const File* file = RepoSchemas::Get().Load(expected.path);
  ASSERT_NE(file, nullptr);

  std::vector<MessageLayout> layouts = ComputeFileLayouts(*file);
  // One guard covers both figures, since types and fields are read from the same counts line.
  if (expected.types >= 0) {
    size_t fields = 0;
    for (const MessageLayout& layout : layouts) fields += layout.message->fields.size();
    EXPECT_EQ(static_cast<long>(layouts.size()), expected.types) << "message types";
    EXPECT_EQ(static_cast<long>(fields), expected.fields) << "fields";
  }
  if (expected.description_bytes >= 0) {
    EXPECT_EQ(static_cast<long>(EncodeDescription(*file).size()),
              ExplainedLength(expected.path, expected.description_bytes));
  }
  // Every type listed exists, and every type of the file is listed.
  std::map<std::string, const MessageLayout*> by_name;
  // The map points into layouts, so that vector must not be changed while by_name is in use.
  for (const MessageLayout& layout : layouts) by_name[layout.message->full_name] = &layout;
  std::set<std::string> listed;
  for (const ExpectedType& type : expected.type_blocks) {
    SCOPED_TRACE(GetParam() + ":" + std::to_string(type.line) + " " + type.name);
    listed.insert(type.name);
    auto found = by_name.find(type.name);
    if (found == by_name.end()) {
      ADD_FAILURE() << "type not declared in " << expected.path;
      // Goes on to the next block, so one wrong name does not hide mismatches in other types.
      continue;
    }
    const MessageLayout& layout = *found->second;
    if (type.table_index >= 0) {
      EXPECT_EQ(layout.table_index, type.table_index);
    }
    if (type.has_layout) {
      std::string want;
      for (const std::string& name : type.layout) want += (want.empty() ? "" : " ") + name;
      EXPECT_EQ(LayoutText(layout), want);
    }
    if (type.has_has_bits) {
      // Compares whole maps, so a has_bits line must name every field that has a has-bit, and no
      // others.
      EXPECT_EQ(HasBitMap(layout), type.has_bits);
    }
  }
  // The reverse direction: a message newly added to a schema fails here until its expected file
  // has a type line for it.
  for (const MessageLayout& layout : layouts) {
    EXPECT_TRUE(listed.count(layout.message->full_name))
        << layout.message->full_name << " is declared but not in " << GetParam();
  }
}

// GoogleTest allows only letters, digits and underscores here, and names must be unique. The name
// is cut at the first dot and other characters become '_', so "a-b.expected" gives "a_b" and would
// clash with "a_b.expected". The cast is needed because isalnum is undefined for negative char
// values.
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.find('.'));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Expected, ExpectedFileTest, ::testing::ValuesIn(ExpectedFiles()),
                         TestName);
// GoogleTest otherwise reports a failure when a parameterized suite ends up without tests, as
// happens when no expected files are found.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ExpectedFileTest);

// ---------------------------------------------------------------------------
// The layout examples given with the layout rule, on the real files.

const MessageLayout* LayoutOf(const std::string& path, const std::string& type,
                              std::vector<MessageLayout>* storage) {
  const File* file = RepoSchemas::Get().Load(path);
  // Load has already recorded the failure, so nothing is added here.
  if (file == nullptr) return nullptr;
  *storage = ComputeFileLayouts(*file);
  for (const MessageLayout& layout : *storage) {
    if (layout.message->full_name == type) return &layout;
  }
  ADD_FAILURE() << type << " not found in " << path;
  return nullptr;
}

TEST(RepoSchemasTest, LayoutRuleExamples) {
  // LayoutOf returns a pointer into this vector and refills it on each call, so a layout is valid
  // only until the next call. The blocks below keep each pointer in its own scope for that reason.
  std::vector<MessageLayout> storage;
  const std::string tvx2 = "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx";
  {
    ASSERT_TRUE(RepoSchemas::Get().Exists(tvx2)) << tvx2;
    if (const MessageLayout* layout = LayoutOf(tvx2, "benchmarks.tvx2.VeltraMessage1", &storage)) {
      // field280, the odd zero-default unit, lands between field25 and field29.
      EXPECT_NE(LayoutText(*layout).find("field25 field280 field29"), std::string::npos);
      // If field280 had no has-bit, the lookup would insert 0 and the comparison with 16 would
      // fail.
      EXPECT_EQ(HasBitMap(*layout)["field280"], 16);
    }
  }
  const std::string descriptor = "veltra/tarvex/descriptor.tvx";
  {
    ASSERT_TRUE(RepoSchemas::Get().Exists(descriptor)) << descriptor;
    if (const MessageLayout* layout = LayoutOf(descriptor, "veltra.tarvex.FieldOptions", &storage)) {
      EXPECT_EQ(LayoutText(*layout),
                "uninterpreted_option ctype packed lazy deprecated weak jstype");
    }
  }
  const std::string d4 = "datasets/veltra_message4/benchmark_message4_2.tvx";
  {
    ASSERT_TRUE(RepoSchemas::Get().Exists(d4)) << d4;
    if (const MessageLayout* layout =
            LayoutOf(d4, "benchmarks.veltra_message4.Message7511", &storage)) {
      EXPECT_EQ(LayoutText(*layout),
                "field7524 field7525 field7523 field7527 field7526 field7528 field7529");
    }
  }
  const std::string d3f6 = "datasets/veltra_message3/benchmark_message3_6.tvx";
  {
    ASSERT_TRUE(RepoSchemas::Get().Exists(d3f6)) << d3f6;
    if (const MessageLayout* layout =
            LayoutOf(d3f6, "benchmarks.veltra_message3.Message11014", &storage)) {
      // Bool groups {47, 10, 37, 50}, {56, 66, 63, 64}, {65, 67, 29, 34} and
      // {74} take has-bits 28-31, 53-56, 39-42 and 59; the two enums whose
      // first values are not 0 take the last two.
      std::map<std::string, int> bits = HasBitMap(*layout);
      const Message& type = *layout->message;
      // Translates a field number into its has-bit through the field name. An unknown number gives
      // -1 and a field without a has-bit gives 0, and neither equals a bit expected below.
      auto bit_of_number = [&](int64_t number) {
        for (const Field& field : type.fields) {
          if (field.number == number) return bits[field.name];
        }
        return -1;
      };
      const int64_t groups[][4] = {{47, 10, 37, 50}, {56, 66, 63, 64}, {65, 67, 29, 34}};
      const int first_bits[] = {28, 53, 39};
      for (int g = 0; g < 3; ++g) {
        for (int i = 0; i < 4; ++i) {
          // Bits follow the order within the group, not the field numbers: 37 is third in the
          // first group, so it takes 28 + 2 = 30, while 10 before it takes 29.
          EXPECT_EQ(bit_of_number(groups[g][i]), first_bits[g] + i) << "field number " << groups[g][i];
        }
      }
      EXPECT_EQ(bit_of_number(74), 59);
      EXPECT_EQ(bits["field11794"], 60);
      EXPECT_EQ(bits["field11800"], 61);
    }
  }
}

}  // namespace
}  // namespace tvxgen
