// fuzz_seeds: writes the seed corpora of the fuzz targets from the project's
// own data, at build time.
//   fuzz_seeds <dataset files dir> <repository root> <output dir>
// makes <output dir>/wire (a selector byte and a payload of each dataset, and
// small dataset containers), text (the same messages printed), descriptor
// (the serialized description of every compiled-in schema file), plugin (a
// code-generation request for each of those files, its imports first) and
// tvxgen (the repository's schema files), differential (random messages
// of every type of the test schemas, filled through reflection from a fixed
// seed, some merged into a second random message) and tvxgen_reverse (the
// descriptor seeds and a few small hand-written descriptions of what the
// compiled-in schemas lack: oneofs, custom options, maps, services, an
// extension clash).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/plugin.tvx.h"
#include "tests/fuzz/dataset_types.h"
#include "tests/fuzz/reflective_fill.h"
#include "tests/fuzz/test_schema_types.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_database.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/text_format.h"

namespace fs = std::filesystem;

namespace {

// Seeds above this size slow every fuzzing step down; the datasets have
// plenty of smaller payloads.
constexpr size_t kMaxSeedSize = 8 * 1024;
// Caps the numbered payload seeds of one dataset. An accepted payload gives one file in wire and
// at most one printed file in text, and the first one also gives a wire copy in text. The
// container and prefix seeds do not count towards it.
constexpr int kPayloadsPerDataset = 6;

// Reads in binary mode, so payload bytes pass through without newline translation. A file that is
// empty or cannot be opened comes back as an empty string; the result alone does not tell the two
// apart.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Replaces a file of the same name, so when two seeds share a path the later one stays. The
// directory must exist already, since opening a stream does not create it; main makes all the
// target directories first.
void WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  // A path that cannot be opened ends the whole program with status 1 from here, which is why the
  // function returns nothing and no caller looks for an error.
  if (!out) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Adds the compiled-in file `name` to `request`, after its imports.
void AddWithImports(const std::string& name, std::set<std::string>* added,
                    veltra::tarvex::compiler::CodeGeneratorRequest* request) {
  // The name goes into the set before the lookup and the recursion. A file reached along two
  // import paths is therefore added once, and a circular import would end here instead of
  // recursing without limit.
  if (!added->insert(name).second) return;
  veltra::tarvex::FileDescriptorTvx file;
  // A name the database does not hold is left out of the request without an error. It stays in the
  // set, so a second import of it returns above without another lookup.
  if (!veltra::tarvex::GeneratedDatabase()->FindFileByName(name, &file)) return;
  // Recursing over the imports before appending the file itself yields the imports-first order. If
  // a imports b and c, and both import d, the request receives d, b, c, a: the visit to c finds d
  // already in the set. The file is a local variable, so a recursive call cannot overwrite the one
  // its caller is still walking.
  for (const std::string& dependency : file.dependency()) {
    AddWithImports(dependency, added, request);
  }
  *request->add_schema_file() = file;
}

// A visitor for VisitDatasetType, which turns a selector known at run time into a message type
// known at compile time. It owns neither member: the payload and the output string must outlive
// the call, as they do in main, where both live through the whole loop step. The output is a
// pointer so that the const call operator can write through it.
struct PrintText {
  const std::string& payload;
  std::string* text;

  // T appears in no parameter, so it cannot be deduced; whoever calls the visitor has to name the
  // type explicitly.
  template <typename T>
  void operator()() const {
    T message;
    // A payload that does not parse as T leaves the output string as it was. Main passes in a
    // fresh string and reads one that is still empty as a sign that there is no text seed to
    // write.
    if (message.ParseFromString(payload)) {
      veltra::tarvex::TextFormat::Printer().WriteToString(message, text);
    }
  }
};

// A random message of `type`, serialized; empty when it comes out larger
// than `limit`.
std::string RandomMessage(const veltra::tarvex::Descriptor* type, tarvex_fuzz::SeedRandom* random,
                          int percent, int depth, size_t limit) {
  // The prototype only serves to create an instance and is not freed here; the new instance
  // belongs to this function and is held by the unique_ptr. The type must be one the generated
  // factory can supply, because the prototype is used straight away.
  const veltra::tarvex::Message* prototype =
      veltra::tarvex::MessageFactory::ForGeneratedTypes()->GetPrototype(type);
  std::unique_ptr<veltra::tarvex::Message> message(prototype->NewInstance());
  // The generator is shared with the caller through the pointer, so one call continues the random
  // sequence where the last one stopped. That is why main can call again with the same arguments
  // and get another message. It also means that an extra call, or a changed percent or depth,
  // alters the seeds made after it.
  tarvex_fuzz::FillRandomly(message.get(), random, percent, depth);
  // The partial form of serializing does not insist on required fields, which a sparse random fill
  // may leave unset.
  std::string bytes;
  (void)message->SerializePartialToString(&bytes);  // small: a best-effort seed
  // The limit is inclusive: with 255, a message of 255 bytes is kept and one of 256 becomes an
  // empty string. A caller cannot tell that from a message that serialized to no bytes at all, and
  // main treats both alike.
  return bytes.size() <= limit ? bytes : std::string();
}

// A varint field and a length-delimited field under a number `type` does
// not know, so that both kinds keep them as unknown fields.
std::string UnknownFields(const veltra::tarvex::Descriptor* type) {
  // The search starts at 900 and moves up past numbers in use. If 900 were a field of the type and
  // 901 a registered extension, the result would be 902.
  int number = 900;
  // Both lookups are needed. A number absent from the type's own fields may still belong to an
  // extension registered in its pool, and a parser that knows the extension would not keep the
  // value as an unknown field.
  while (type->FindFieldByNumber(number) != nullptr ||
         type->file()->pool()->FindExtensionByNumber(type, number) != nullptr) {
    ++number;
  }
  std::string bytes;
  // Appends a number in base 128, low seven bits first, with the top bit set on each byte but the
  // last. The cast to char keeps the low eight bits: 300 is 0x12C, OR 0x80 gives 0x1AC, stored as
  // 0xAC, and the remaining 2 follows as 0x02. Zero still produces one byte, as the final push is
  // outside the loop.
  auto varint = [&bytes](uint64_t value) {
    for (; value >= 0x80; value >>= 7) bytes.push_back(static_cast<char>(value | 0x80));
    bytes.push_back(static_cast<char>(value));
  };
  // A tag is the field number shifted left by three with the wire type in the low bits, here 0 for
  // a varint. For 900 that is 7200, written as the bytes A0 38.
  varint(static_cast<uint64_t>(number) << 3);
  // A value above 127 takes more than one byte, so the unknown varint also exercises the
  // continuation bit.
  varint(300);
  // The same number again, now with wire type 2 for length-delimited data: 900 gives 7202, written
  // as A2 38.
  varint((static_cast<uint64_t>(number) << 3) | 2);
  // This length has to match the number of bytes in the literal appended next. A larger one would
  // run past the end of the seed, and a smaller one would leave bytes to be read as another tag.
  varint(2);
  // Appending a C string stops at the first zero byte, so these bytes must stay non-zero or be
  // appended with an explicit length.
  bytes += "\x01\x02";
  // With number 900 the whole result is nine bytes: A0 38 AC 02 for the varint field and A2 38 02
  // 01 02 for the length-delimited one.
  return bytes;
}

// The differential target's input: selector, destination size, destination,
// source.
void WriteDifferentialSeed(const std::filesystem::path& path, int selector,
                           const std::string& destination, const std::string& source) {
  // The selector is narrowed to one byte, so it has to lie between 0 and 255 to keep its meaning.
  std::string input(1, static_cast<char>(selector));
  // The size also has a single byte, which limits a destination to 255 bytes. One of 256 would be
  // recorded as 0 and its bytes would count as part of the source. The caller that passes a random
  // destination therefore gives RandomMessage a limit of 255.
  input.push_back(static_cast<char>(destination.size()));
  // The source needs no length of its own, because it is whatever remains after the destination.
  // With a destination of 3 bytes it starts at offset 5.
  WriteFile(path, input + destination + source);
}

// Descriptions for the tvxgen_reverse target of what the repository's
// schemas hold none of, in text form.
struct HandWrittenDescription {
  // Names the seed file in tvxgen_reverse and the entry in the error message of main. It must
  // differ from the other stems and from the names of the descriptor seeds in the same directory,
  // or one file replaces the other.
  const char* stem;
  // A FileDescriptorTvx in text format. Main parses it on each run, so a typing error in it stops
  // the seed generation and not just the one seed.
  const char* text;
};

// The raw literals hand backslashes to the text parser untouched, so one level of escaping is
// undone there: the default "\\001\\377" becomes the eight characters \001\377, an escaped form of
// two bytes. The sequence of a closing parenthesis and a double quote would end a literal early
// and cannot appear inside one. Main only parses and serializes the entries and does not build
// them into a descriptor pool, so type names, option names and extension numbers are not resolved
// here, and a deliberately clashing entry still becomes a seed.
const HandWrittenDescription kHandWrittenDescriptions[] = {
    {"hand_tvx3", R"(
      name: "seeds/tvx3.tvx" package: "seeds.three" syntax: "tvx3"
      message_type {
        name: "Value"
        field { name: "plain" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING
                json_name: "renamed" }
        field { name: "maybe" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 1
                tvx3_optional: true }
        field { name: "a" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 0 }
        field { name: "b" number: 4 label: LABEL_OPTIONAL type: TYPE_BYTES oneof_index: 0 }
        field { name: "kind" number: 6 label: LABEL_OPTIONAL type: TYPE_ENUM
                type_name: ".seeds.three.Kind" }
        field { name: "nested" number: 7 label: LABEL_REPEATED type: TYPE_MESSAGE
                type_name: ".seeds.three.Value.Inner" }
        nested_type {
          name: "Inner"
          field { name: "deep" number: 1 label: LABEL_OPTIONAL type: TYPE_DOUBLE }
          enum_type { name: "Level" value { name: "LEVEL_LOW" number: 0 } }
        }
        oneof_decl { name: "choice" }
        oneof_decl { name: "_maybe" }
        reserved_range { start: 10 end: 20 }
        reserved_name: "gone"
      }
      enum_type {
        name: "Kind"
        value { name: "KIND_ZERO" number: 0 }
        value { name: "KIND_ONE" number: 1 }
        reserved_range { start: 5 end: 9 }
      }
    )"},
    {"hand_map_and_service", R"(
      name: "seeds/map.tvx" package: "seeds.map" syntax: "tvx3"
      message_type {
        name: "Value"
        field { name: "counts" number: 1 label: LABEL_REPEATED type: TYPE_MESSAGE
                type_name: ".seeds.map.Value.CountsEntry" }
        nested_type {
          name: "CountsEntry"
          field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
          field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_SINT64 }
          options { map_entry: true }
        }
      }
      service {
        name: "Store"
        method { name: "Get" input_type: ".seeds.map.Value" output_type: ".seeds.map.Value"
                 server_streaming: true }
      }
    )"},
    {"hand_tvx2", R"(
      name: "seeds/tvx2.tvx" package: "seeds.two"
      message_type {
        name: "Holder"
        field { name: "count" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 default_value: "-7" }
        field { name: "ratio" number: 2 label: LABEL_OPTIONAL type: TYPE_DOUBLE
                default_value: "-inf" }
        field { name: "note" number: 3 label: LABEL_OPTIONAL type: TYPE_STRING
                default_value: "a\"b\\c\n" }
        field { name: "raw" number: 4 label: LABEL_OPTIONAL type: TYPE_BYTES
                default_value: "\\001\\377" }
        field { name: "item" number: 5 label: LABEL_REPEATED type: TYPE_GROUP
                type_name: ".seeds.two.Holder.Item" }
        field { name: "ids" number: 6 label: LABEL_REPEATED type: TYPE_UINT32
                options { packed: true } }
        field { name: "id" number: 7 label: LABEL_REQUIRED type: TYPE_FIXED64 }
        field { name: "pick" number: 8 label: LABEL_OPTIONAL type: TYPE_SINT32 oneof_index: 0 }
        nested_type {
          name: "Item"
          field { name: "x" number: 1 label: LABEL_OPTIONAL type: TYPE_FLOAT default_value: "1.5" }
        }
        oneof_decl { name: "either" }
        extension_range { start: 100 end: 200 }
        extension { name: "inner" number: 150 label: LABEL_OPTIONAL type: TYPE_BOOL
                    extendee: ".seeds.two.Holder" default_value: "true" }
      }
      message_type { name: "Grouped" field { name: "y" number: 1 label: LABEL_OPTIONAL type: TYPE_INT64 } }
      extension { name: "outer" number: 100 label: LABEL_REPEATED type: TYPE_SFIXED32
                  extendee: ".seeds.two.Holder" }
      extension { name: "grouped" number: 101 label: LABEL_OPTIONAL type: TYPE_GROUP
                  type_name: ".seeds.two.Grouped" extendee: ".seeds.two.Holder" }
    )"},
    {"hand_custom_options", R"(
      name: "seeds/options.tvx" package: "seeds.opt"
      dependency: "veltra/tarvex/descriptor.tvx"
      message_type {
        name: "Limits"
        field { name: "low" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
        field { name: "high" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 }
      }
      message_type {
        name: "Tagged"
        field {
          name: "n" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32
          options { uninterpreted_option { name { name_part: "seeds.opt.limit" is_extension: true }
                                           positive_int_value: 5 } }
        }
        options { uninterpreted_option { name { name_part: "seeds.opt.label" is_extension: true }
                                         string_value: "tag" } }
      }
      extension { name: "limit" number: 50000 label: LABEL_OPTIONAL type: TYPE_INT32
                  extendee: ".veltra.tarvex.FieldOptions" }
      extension { name: "label" number: 50001 label: LABEL_OPTIONAL type: TYPE_STRING
                  extendee: ".veltra.tarvex.MessageOptions" }
      extension { name: "limits" number: 50002 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                  type_name: ".seeds.opt.Limits" extendee: ".veltra.tarvex.FileOptions" }
      options { uninterpreted_option { name { name_part: "seeds.opt.limits" is_extension: true }
                                       aggregate_value: "low: 1 high: 9" } }
    )"},
    {"hand_keyword_names", R"(
      name: "seeds/keywords.tvx" package: "seeds.kw"
      message_type {
        name: "message"
        field { name: "option" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
        field { name: "reserved" number: 2 label: LABEL_OPTIONAL type: TYPE_ENUM
                type_name: ".seeds.kw.enum" default_value: "max" }
        field { name: "extensions" number: 3 label: LABEL_REPEATED type: TYPE_STRING }
        field { name: "map" number: 4 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                type_name: ".seeds.kw.message.optional" }
        field { name: "oneof" number: 5 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 0 }
        field { name: "to" number: 6 label: LABEL_OPTIONAL type: TYPE_INT64 oneof_index: 0 }
        field { name: "group" number: 7 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "extend" number: 8 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "import" number: 9 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "syntax" number: 10 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "package" number: 11 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "service" number: 12 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "rpc" number: 13 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "stream" number: 14 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "returns" number: 15 label: LABEL_OPTIONAL type: TYPE_BOOL }
        field { name: "inf" number: 16 label: LABEL_OPTIONAL type: TYPE_DOUBLE default_value: "nan" }
        field { name: "true" number: 17 label: LABEL_OPTIONAL type: TYPE_BOOL default_value: "false" }
        nested_type {
          name: "optional"
          field { name: "required" number: 1 label: LABEL_REQUIRED type: TYPE_BOOL }
          field { name: "repeated" number: 2 label: LABEL_REPEATED type: TYPE_BOOL }
        }
        oneof_decl { name: "max" }
        extension_range { start: 100 end: 110 }
        reserved_name: "weak"
      }
      enum_type {
        name: "enum"
        value { name: "option" number: 0 }
        value { name: "reserved" number: 1 }
        value { name: "max" number: -1 }
        value { name: "to" number: 2 }
        value { name: "extend" number: 5 }
        value { name: "optional" number: 6 }
        value { name: "repeated" number: 7 }
        value { name: "required" number: 8 }
        value { name: "map" number: 9 }
        value { name: "oneof" number: 10 }
        value { name: "extensions" number: 11 }
        value { name: "import" number: 12 }
        value { name: "package" number: 13 }
        value { name: "syntax" number: 14 }
        value { name: "group" number: 15 }
        value { name: "service" number: 16 }
        value { name: "inf" number: 17 }
        value { name: "nan" number: 18 }
        value { name: "true" number: 19 }
        reserved_range { start: -10 end: -5 }
        reserved_range { start: 100 end: 2147483647 }
        reserved_name: "public"
      }
      extension { name: "weak" number: 100 label: LABEL_OPTIONAL type: TYPE_INT32
                  extendee: ".seeds.kw.message" }
    )"},
    {"hand_option_values", R"(
      name: "seeds/values.tvx" package: "seeds.val"
      dependency: "veltra/tarvex/descriptor.tvx"
      message_type {
        name: "Inner"
        field { name: "text" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
        field { name: "nums" number: 2 label: LABEL_REPEATED type: TYPE_SINT32 }
        field { name: "inner" number: 3 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                type_name: ".seeds.val.Inner" }
        field { name: "kind" number: 4 label: LABEL_OPTIONAL type: TYPE_ENUM
                type_name: ".seeds.val.Kind" }
        field { name: "ratio" number: 5 label: LABEL_OPTIONAL type: TYPE_FLOAT }
        field { name: "raw" number: 6 label: LABEL_OPTIONAL type: TYPE_BYTES }
      }
      message_type {
        name: "Target"
        field { name: "text" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING
                options { ctype: CORD deprecated: true lazy: false } }
        field { name: "nums" number: 2 label: LABEL_REPEATED type: TYPE_INT64
                options { packed: false jstype: JS_NUMBER } }
        field { name: "big" number: 3 label: LABEL_OPTIONAL type: TYPE_UINT64
                default_value: "18446744073709551615" }
        field { name: "small" number: 4 label: LABEL_OPTIONAL type: TYPE_SFIXED64
                default_value: "-9223372036854775808" }
        field { name: "tiny" number: 5 label: LABEL_OPTIONAL type: TYPE_FLOAT
                default_value: "1e-45" }
        field { name: "huge" number: 6 label: LABEL_OPTIONAL type: TYPE_DOUBLE
                default_value: "1.7976931348623157e+308" }
        field { name: "neg_zero" number: 7 label: LABEL_OPTIONAL type: TYPE_DOUBLE
                default_value: "-0" }
        options { deprecated: true no_standard_descriptor_accessor: true }
      }
      enum_type {
        name: "Kind"
        value { name: "KIND_A" number: 0 options { deprecated: true } }
        value { name: "KIND_B" number: 1 }
        value { name: "KIND_ALIAS" number: 1 }
        options { allow_alias: true deprecated: true }
      }
      extension { name: "f_double" number: 50010 label: LABEL_OPTIONAL type: TYPE_DOUBLE
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_float" number: 50011 label: LABEL_OPTIONAL type: TYPE_FLOAT
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_int64" number: 50012 label: LABEL_OPTIONAL type: TYPE_INT64
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_uint64" number: 50013 label: LABEL_OPTIONAL type: TYPE_UINT64
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_bytes" number: 50014 label: LABEL_OPTIONAL type: TYPE_BYTES
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_string" number: 50015 label: LABEL_OPTIONAL type: TYPE_STRING
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_bool" number: 50016 label: LABEL_OPTIONAL type: TYPE_BOOL
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_enum" number: 50017 label: LABEL_OPTIONAL type: TYPE_ENUM
                  type_name: ".seeds.val.Kind" extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_msg" number: 50018 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                  type_name: ".seeds.val.Inner" extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_rep" number: 50019 label: LABEL_REPEATED type: TYPE_INT32
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_sint" number: 50020 label: LABEL_OPTIONAL type: TYPE_SINT64
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "f_fixed" number: 50021 label: LABEL_OPTIONAL type: TYPE_FIXED32
                  extendee: ".veltra.tarvex.FileOptions" }
      extension { name: "v_tag" number: 50022 label: LABEL_OPTIONAL type: TYPE_STRING
                  extendee: ".veltra.tarvex.EnumValueOptions" }
      extension { name: "e_tag" number: 50023 label: LABEL_OPTIONAL type: TYPE_DOUBLE
                  extendee: ".veltra.tarvex.EnumOptions" }
      extension { name: "m_msgs" number: 50024 label: LABEL_REPEATED type: TYPE_MESSAGE
                  type_name: ".seeds.val.Inner" extendee: ".veltra.tarvex.MessageOptions" }
      options {
        java_package: "x.y" optimize_for: CODE_SIZE cc_enable_arenas: false
        uninterpreted_option { name { name_part: "f_double" is_extension: true }
                               double_value: 1e300 }
        uninterpreted_option { name { name_part: "f_float" is_extension: true }
                               double_value: 3.4e38 }
        uninterpreted_option { name { name_part: "f_int64" is_extension: true }
                               negative_int_value: -9223372036854775808 }
        uninterpreted_option { name { name_part: "f_uint64" is_extension: true }
                               positive_int_value: 18446744073709551615 }
        uninterpreted_option { name { name_part: "f_bytes" is_extension: true }
                               string_value: "\000\377\"'\\\n" }
        uninterpreted_option { name { name_part: "f_string" is_extension: true }
                               string_value: "\303\251 tab\t" }
        uninterpreted_option { name { name_part: "f_bool" is_extension: true }
                               identifier_value: "true" }
        uninterpreted_option { name { name_part: "f_enum" is_extension: true }
                               identifier_value: "KIND_B" }
        uninterpreted_option { name { name_part: "f_msg" is_extension: true }
                               aggregate_value: "text: 'x\\'y' nums: [1, -2] inner { kind: KIND_B ratio: -inf raw: '\\001' }" }
        uninterpreted_option { name { name_part: "f_rep" is_extension: true }
                               positive_int_value: 1 }
        uninterpreted_option { name { name_part: "f_rep" is_extension: true }
                               negative_int_value: -2 }
        uninterpreted_option { name { name_part: "f_sint" is_extension: true }
                               negative_int_value: -5 }
        uninterpreted_option { name { name_part: "f_fixed" is_extension: true }
                               positive_int_value: 4294967295 }
      }
    )"},
    {"hand_option_values_nested", R"(
      name: "seeds/values2.tvx" package: "seeds.val2"
      dependency: "veltra/tarvex/descriptor.tvx"
      message_type {
        name: "Inner"
        field { name: "text" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
        field { name: "more" number: 2 label: LABEL_REPEATED type: TYPE_MESSAGE
                type_name: ".seeds.val2.Inner" }
      }
      message_type {
        name: "Target"
        options {
          uninterpreted_option { name { name_part: "m_msgs" is_extension: true }
                                 aggregate_value: "text: 'a' more { text: 'b' } more { }" }
          uninterpreted_option { name { name_part: "m_msgs" is_extension: true }
                                 aggregate_value: "" }
          uninterpreted_option { name { name_part: "m_inner" is_extension: true }
                                 name { name_part: "text" is_extension: false }
                                 string_value: "dotted" }
        }
        enum_type {
          name: "Shade"
          value { name: "SHADE_DARK" number: 0
                  options { uninterpreted_option { name { name_part: "v_tag" is_extension: true }
                                                   string_value: "dark" } } }
          options { uninterpreted_option { name { name_part: "e_tag" is_extension: true }
                                           double_value: 1e-300 } }
        }
      }
      extension { name: "m_msgs" number: 50030 label: LABEL_REPEATED type: TYPE_MESSAGE
                  type_name: ".seeds.val2.Inner" extendee: ".veltra.tarvex.MessageOptions" }
      extension { name: "m_inner" number: 50031 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                  type_name: ".seeds.val2.Inner" extendee: ".veltra.tarvex.MessageOptions" }
      extension { name: "v_tag" number: 50032 label: LABEL_OPTIONAL type: TYPE_STRING
                  extendee: ".veltra.tarvex.EnumValueOptions" }
      extension { name: "e_tag" number: 50033 label: LABEL_OPTIONAL type: TYPE_DOUBLE
                  extendee: ".veltra.tarvex.EnumOptions" }
    )"},
    {"hand_non_finite_option", R"(
      name: "seeds/non_finite.tvx" package: "seeds.nf"
      dependency: "veltra/tarvex/descriptor.tvx"
      message_type {
        name: "M"
        field { name: "x" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32
                options { uninterpreted_option { name { name_part: "ratio" is_extension: true }
                                                 double_value: -inf } } }
      }
      extension { name: "ratio" number: 50040 label: LABEL_OPTIONAL type: TYPE_FLOAT
                  extendee: ".veltra.tarvex.FieldOptions" }
    )"},
    {"hand_group_renamed", R"(
      name: "seeds/group_renamed.tvx" package: "seeds.gr"
      message_type {
        name: "M"
        field { name: "renamed" number: 1 label: LABEL_OPTIONAL type: TYPE_GROUP
                type_name: ".seeds.gr.M.Item" }
        nested_type { name: "Item" field { name: "a" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 } }
      }
    )"},
    {"hand_group_elsewhere", R"(
      name: "seeds/group_elsewhere.tvx" package: "seeds.ge"
      message_type {
        name: "Holder"
        nested_type { name: "Far" field { name: "b" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 } }
      }
      message_type {
        name: "User"
        field { name: "far" number: 1 label: LABEL_OPTIONAL type: TYPE_GROUP
                type_name: ".seeds.ge.Holder.Far" }
      }
    )"},
    {"hand_odd_names", R"(
      name: "seeds/odd_names.tvx" package: "seeds.odd"
      message_type {
        name: "M"
        field { name: "a" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32
                json_name: "quote\"back\\slash\001" }
        field { name: "b" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING
                default_value: "\303\251\000x" }
        reserved_name: "a b"
        reserved_name: ""
        reserved_name: "tab\t"
      }
      enum_type { name: "E" value { name: "E0" number: 0 } reserved_name: "new\nline" }
    )"},
    {"hand_message_set_reserved", R"(
      name: "seeds/message_set_reserved.tvx" package: "seeds.msr"
      message_type {
        name: "Set"
        options { message_set_wire_format: true }
        extension_range { start: 4 end: 100 }
        reserved_range { start: 1000 end: 1000000000 }
      }
    )"},
    {"hand_tvx3_oneof_order", R"(
      name: "seeds/oneof_order.tvx" package: "seeds.oo" syntax: "tvx3"
      message_type {
        name: "M"
        field { name: "maybe" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 0
                tvx3_optional: true }
        field { name: "a" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 1 }
        field { name: "plain" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 }
        field { name: "b" number: 4 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 1 }
        oneof_decl { name: "odd_name" }
        oneof_decl { name: "choice" }
      }
    )"},
    {"hand_imports_and_aggregates", R"(
      name: "seeds/imports.tvx" package: "seeds.imp"
      dependency: "veltra/tarvex/descriptor.tvx"
      dependency: "tests/tarvex/custom_option_first_access.tvx"
      public_dependency: 1
      weak_dependency: 0
      message_type {
        name: "Holder"
        field { name: "n" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
        field { name: "g" number: 2 label: LABEL_REPEATED type: TYPE_GROUP
                type_name: ".seeds.imp.Holder.G" }
        nested_type { name: "G" field { name: "x" number: 3 label: LABEL_OPTIONAL type: TYPE_STRING } }
        extension_range { start: 100 end: 200 }
      }
      message_type {
        name: "Tagged"
        options {
          uninterpreted_option { name { name_part: "holder" is_extension: true }
                                 aggregate_value: "n: 1 G { x: 'a' } G { x: 'b' } [seeds.imp.more]: 7" }
          uninterpreted_option { name { name_part: "tvxtest.first_access.message_tag" is_extension: true }
                                 positive_int_value: 3 }
        }
      }
      extension { name: "more" number: 100 label: LABEL_OPTIONAL type: TYPE_SINT32
                  extendee: ".seeds.imp.Holder" }
      extension { name: "holder" number: 50050 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                  type_name: ".seeds.imp.Holder" extendee: ".veltra.tarvex.MessageOptions" }
    )"},
    {"hand_message_set", R"(
      name: "seeds/message_set.tvx" package: "seeds.ms"
      message_type {
        name: "Set"
        options { message_set_wire_format: true }
        extension_range { start: 4 end: 2147483647 }
      }
      message_type {
        name: "Item"
        field { name: "id" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
        extension { name: "in_set" number: 2147483646 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                    type_name: ".seeds.ms.Item" extendee: ".seeds.ms.Set" }
      }
    )"},
    {"hand_extension_clash", R"(
      name: "seeds/clash.tvx" package: "seeds.clash"
      dependency: "veltra/tarvex/descriptor.tvx"
      dependency: "tests/tarvex/custom_option_first_access.tvx"
      extension { name: "same_number" number: 50103 label: LABEL_OPTIONAL type: TYPE_BOOL
                  extendee: ".veltra.tarvex.FieldOptions" }
    )"},
};

}  // namespace

// Runs in independent stages: datasets, compiled-in schema files, hand-written descriptions,
// random messages, schema sources. Wrong usage returns 2; a broken dataset, a broken description
// or a seed file that cannot be opened ends with 1. A failure leaves the files already written in
// place, and files from an earlier run are not removed.
int main(int argc, char** argv) {
  // The program name counts as an argument, so three paths make four.
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seeds <dataset dir> <repository root> <output dir>\n");
    return 2;
  }
  const fs::path datasets = argv[1], root = argv[2], out = argv[3];
  // All directories are made before the first write. create_directories also makes missing parents
  // and accepts directories that already exist, so the program can run again over the same output.
  for (const char* target :
       {"wire", "text", "descriptor", "plugin", "tvxgen", "differential", "tvxgen_reverse"}) {
    fs::create_directories(out / target);
  }

  // Directory iteration has no specified order. Sorting fixes which dataset is handled first,
  // which matters when two of them carry the same name: their seeds share file names and the last
  // one written stays.
  std::vector<fs::path> files;
  // Looks at the top level of the directory only, unlike the recursive walk over the schema
  // sources at the end.
  for (const auto& entry : fs::directory_iterator(datasets)) {
    if (entry.path().extension() == ".tvxb") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    benchmarks::BenchmarkDataset dataset;
    // An unreadable dataset stops the run, whereas a well-formed one of an unlisted type is merely
    // skipped further down.
    if (!dataset.ParseFromString(ReadFile(file))) {
      std::fprintf(stderr, "fuzz_seeds: %s is not a dataset\n", file.c_str());
      return 1;
    }
    // The dataset states the full name of its payloads' type; the selector is the position of that
    // name in the table of SelectorOfType, 0 to 5. That number leads the seeds cut from this
    // dataset's payloads.
    const int selector = tarvex_fuzz::SelectorOfType(dataset.message_name().c_str());
    if (selector < 0) continue;
    // A reduced copy of the dataset with the same name and type but at most two payloads. Those
    // passed the size check, so together they add no more than 16 KiB of payload data.
    benchmarks::BenchmarkDataset small;
    small.set_name(dataset.name());
    small.set_message_name(dataset.message_name());
    // Counts the accepted payloads and numbers their files. It also tells the code after the loop
    // whether any payload was small enough.
    int written = 0;
    for (const std::string& payload : dataset.payload()) {
      // A payload of exactly 8192 bytes is still accepted; the selector byte comes on top, so a
      // seed file can hold 8193. After the sixth accepted payload the loop runs on but skips the
      // rest.
      if (payload.size() > kMaxSeedSize || written == kPayloadsPerDataset) continue;
      // The counter goes up while the name is built, so the first payload gets the suffix _0 and
      // the counter already reads 1 in the checks below.
      const std::string stem = dataset.name() + "_" + std::to_string(written++);
      WriteFile(out / "wire" / stem, std::string(1, static_cast<char>(selector)) + payload);
      // Takes the first two accepted payloads, not the first two of the dataset, so a large
      // payload at the front does not end up in the container.
      if (small.payload_size() < 2) small.add_payload(payload);

      // Declared inside the loop so that it starts empty for each payload; text left from the one
      // before would hide a failed parse.
      std::string text;
      tarvex_fuzz::VisitDatasetType(static_cast<uint8_t>(selector), PrintText{payload, &text});
      // The printed form can be much longer than the payload it came from, so it is measured
      // separately. Leaving it out affects neither the wire seed nor the count.
      if (!text.empty() && text.size() <= kMaxSeedSize) {
        WriteFile(out / "text" / stem, std::string(1, static_cast<char>(selector)) + text);
      }
      // True for the first accepted payload only, so a dataset adds at most one wire-format file
      // to the text corpus.
      if (written == 1) {
        // Selectors stop at 5, which leaves the top bit free to mark a seed whose body is wire
        // format instead of printed text. Selector 2 becomes 0x82, for example.
        WriteFile(out / "text" / (stem + "_wire"),
                  std::string(1, static_cast<char>(selector | 0x80)) + payload);
      }
    }
    // A count of zero means the cap was not reached, so size is the one reason left for skipping.
    // The second condition keeps a dataset without payloads out, as payload(0) below needs at
    // least one.
    if (written == 0 && dataset.payload_size() > 0) {
      // Every payload is large: the start of the smallest still shows the
      // fuzzer the type's fields.
      std::string smallest = dataset.payload(0);
      // The strict comparison keeps the earliest of several payloads that share the smallest size.
      for (const std::string& payload : dataset.payload()) {
        if (payload.size() < smallest.size()) smallest = payload;
      }
      // Every payload is above the limit in this branch, so the result is exactly 8192 bytes. The
      // cut may fall in the middle of a field, so the seed need not parse as a complete message,
      // and no text seed is made from it.
      smallest.resize(std::min(smallest.size(), kMaxSeedSize));
      WriteFile(out / "wire" / (dataset.name() + "_prefix"),
                std::string(1, static_cast<char>(selector)) + smallest);
    }
    std::string container;
    // Seeds are a best effort: these small messages only fail past 2 GB.
    (void)small.SerializeToString(&container);
    // The container is itself a BenchmarkDataset, so it takes that type's selector and not the one
    // of its payloads. The expression relies on BenchmarkDataset being the last entry of the table
    // in SelectorOfType: 6 - 1 = 5. This file is also written when no payload was accepted; it
    // then holds just the two names.
    WriteFile(out / "wire" / (dataset.name() + "_container"),
              std::string(1, static_cast<char>(tarvex_fuzz::kDatasetTypeCount - 1)) + container);
  }

  // Receives the names of the schema files compiled into this program, so what the program links
  // decides which descriptor and plugin seeds exist.
  std::vector<std::string> names;
  veltra::tarvex::GeneratedDatabase()->FindAllFileNames(&names);
  for (const std::string& name : names) {
    veltra::tarvex::FileDescriptorTvx file;
    if (!veltra::tarvex::GeneratedDatabase()->FindFileByName(name, &file)) continue;
    std::string bytes;
    (void)file.SerializeToString(&bytes);  // a best-effort seed, as above
    // The name keeps its directory part and its extension, so files with the same base name in
    // different directories stay apart.
    std::string stem = name;
    // A slash left in the name would point into a subdirectory that does not exist, and the write
    // would end the program. The file plugin/plugin.tvx becomes plugin_plugin.tvx.
    std::replace(stem.begin(), stem.end(), '/', '_');
    // The same bytes serve two targets. Neither copy has a selector byte, since the content is
    // always a file description.
    WriteFile(out / "descriptor" / stem, bytes);
    WriteFile(out / "tvxgen_reverse" / stem, bytes);

    veltra::tarvex::compiler::CodeGeneratorRequest request;
    // Must be new for each file. A set kept across files would treat imports as already added and
    // leave them out of later requests, which then would not stand on their own.
    std::set<std::string> added;
    AddWithImports(name, &added, &request);
    // The request carries the descriptions of the imports as well, but asks for code for this one
    // file.
    request.add_file_to_generate(name);
    std::string request_bytes;
    (void)request.SerializeToString(&request_bytes);  // a best-effort seed
    WriteFile(out / "plugin" / stem, request_bytes);
  }

  for (const HandWrittenDescription& seed : kHandWrittenDescriptions) {
    veltra::tarvex::FileDescriptorTvx file;
    std::string bytes;
    // Serializing is tried only after a successful parse. Either failure ends the run, while the
    // compiled-in files above are written as a best effort: this text is edited by hand, and a
    // mistake in it should show at build time.
    if (!veltra::tarvex::TextFormat::ParseText(seed.text, &file) ||
        !file.SerializeToString(&bytes)) {
      std::fprintf(stderr, "fuzz_seeds: the hand-written description %s does not parse\n",
                   seed.stem);
      return 1;
    }
    // These go to tvxgen_reverse alone; the descriptor and plugin corpora hold nothing but
    // compiled-in files.
    WriteFile(out / "tvxgen_reverse" / seed.stem, bytes);
  }

  // A message set holding an extension that is not a message logs a
  // warning when written; some random fills make one.
  tarvex_fuzz::SilenceLogs();
  // Logging is switched off only at this point, after the hand-written descriptions, so whatever
  // the library logs about a mistake in their text is still printed. The setting stays for the
  // rest of the run.
  const std::vector<const veltra::tarvex::Descriptor*>& types = tarvex_fuzz::TestSchemaTypes();
  // One generator with a constant seed feeds all types in turn, so running the program again draws
  // the same sequence. Adding a type or moving one in the list changes the messages of the types
  // after it.
  tarvex_fuzz::SeedRandom random(0x646966667a);
  for (size_t i = 0; i < types.size(); ++i) {
    const int selector = tarvex_fuzz::SelectorOfTestSchemaType(types[i]);
    // The trailing underscore separates the type name from the suffix of each of its three seeds:
    // dense, merged and flat.
    const std::string stem = types[i]->full_name() + "_";
    // A dense message two levels deep; a sparse one with a second merged
    // into it; every field set once, with unknown fields after it.
    std::string dense;
    // A dense message can exceed the limit, and RandomMessage then returns nothing. Up to four
    // tries are made, each with fresh random draws, and the first non-empty result ends the loop.
    // If all four fail, the seed is still written, with no source bytes.
    for (int attempt = 0; attempt < 4 && dense.empty(); ++attempt) {
      dense = RandomMessage(types[i], &random, 60, 2, 4096);
    }
    WriteDifferentialSeed(out / "differential" / (stem + "dense"), selector, "", dense);
    // The two messages have separate limits: 255 is the most the destination's size byte can
    // express, while the source may take 2048. There is no retry here, so either part can be empty
    // when its message came out too large.
    WriteDifferentialSeed(out / "differential" / (stem + "merged"), selector,
                          RandomMessage(types[i], &random, 30, 1, 255),
                          RandomMessage(types[i], &random, 30, 1, 2048));
    // A serialized message followed by further encoded fields is still one valid message, so the
    // unknown fields can simply be appended. They come after the size check: the result may pass
    // 4096 by their length, and they remain as the whole source if the random part was too large.
    WriteDifferentialSeed(out / "differential" / (stem + "flat"), selector, "",
                          RandomMessage(types[i], &random, 100, 0, 4096) + UnknownFields(types[i]));
  }

  for (const char* dir : {"benchmarks", "veltra/tarvex", "plugin"}) {
    // A missing directory is skipped here because constructing the iterator on a path that does
    // not exist would throw.
    if (!fs::exists(root / dir)) continue;
    // The order of the walk does not matter, so nothing is sorted: the name of a seed depends only
    // on its own path.
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      // The extension is the part from the last dot on, so a generated header such as plugin.tvx.h
      // counts as .h and is left out.
      if (entry.path().extension() != ".tvx") continue;
      // Taken relative to the root and not to the directory being walked, so the names from the
      // three directories cannot run together. The generic form uses forward slashes on every
      // platform, which is what the replacement below looks for.
      std::string stem = entry.path().lexically_relative(root).generic_string();
      std::replace(stem.begin(), stem.end(), '/', '_');
      // Schema sources are copied byte for byte, with no selector in front and no size limit.
      WriteFile(out / "tvxgen" / stem, ReadFile(entry.path()));
    }
  }
  return 0;
}
