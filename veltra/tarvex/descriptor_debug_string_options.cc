// Options in schema text: each set option of an element becomes an entry
// "name = value", read through reflection and written by the text format.
//
// An element's options are stored as messages of the options types that
// were compiled in, but a pool may hold its own copy of the descriptor
// schema together with custom options (extensions of its options types).
// Those extensions are unknown to the compiled-in types, so the options
// are re-read as the pool's own options type before they are listed.
#include <memory>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_debug_string.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/pool_tables.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/string_util.h"
#include "veltra/tarvex/substitute.h"
#include "veltra/tarvex/text_format.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::internal {

namespace {

// Nothing set and nothing unknown: no re-reading can find an option.
bool HoldsNothing(const Message& options) {
  const Reflection* reflection = options.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListSetFieldsForOutput(options, &fields);
  return fields.empty() && reflection->UnknownFieldsOrEmpty(options).empty();
}

}  // namespace

bool CollectOptionEntries(int depth, const Message& options, const DescriptorPool* pool,
                          std::vector<std::string>* entries) {
  const Descriptor* options_type = options.GetDescriptor();
  if (pool == nullptr || options_type->file()->pool() == pool || HoldsNothing(options)) {
    return CollectOptionEntriesDirect(depth, options, entries);
  }
  const Descriptor* pool_type =
      PoolTables::FindSymbolInPool(pool, options_type->full_name()).message_descriptor();
  if (pool_type == nullptr || pool_type == options_type) {
    return CollectOptionEntriesDirect(depth, options, entries);
  }

  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(pool_type);
  if (prototype == nullptr) return CollectOptionEntriesDirect(depth, options, entries);
  // The options message belongs to the descriptor, which other threads may
  // print at the same time; serializing it would store its cached sizes.
  // A private copy is serialized instead, and the shared message is only read.
  std::unique_ptr<Message> copy(options.NewInstance());
  copy->CopyFrom(options);
  std::unique_ptr<Message> reread(prototype->NewInstance());
  if (!reread->ParseFromString(copy->SerializeToNewString())) {
    TVX_LOG(ERROR).AppendText("Found invalid tvx option data for: ").AppendString(
        options_type->full_name());
    return CollectOptionEntriesDirect(depth, options, entries);
  }
  return CollectOptionEntriesDirect(depth, *reread, entries);
}

bool CollectOptionEntriesDirect(int depth, const Message& options,
                                std::vector<std::string>* entries) {
  entries->clear();
  const Reflection* reflection = options.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListSetFieldsForOutput(options, &fields);
  for (const FieldDescriptor* field : fields) {
    int count = 1;
    if (field->is_repeated()) count = reflection->FieldSize(options, field);
    const bool is_repeated = field->is_repeated();
    for (int i = 0; i < count; ++i) {
      const int index = is_repeated ? i : -1;
      std::string value;
      if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        TextFormat::Printer printer;
        printer.SetInitialIndentLevel(depth + 1);
        printer.SetExpandAny(true);
        std::string body;
        printer.FormatFieldValue(options, field, index, &body);
        value = "{\n" + body + IndentPrefix(depth) + "}";
      } else {
        TextFormat::FormatFieldValue(options, field, index, &value);
      }
      std::string name =
          field->is_extension() ? "(." + field->full_name() + ")" : field->name();
      entries->push_back(name + " = " + value);
    }
  }
  return !entries->empty();
}

bool AppendOptionStatements(int depth, const Message& options, const DescriptorPool* pool,
                            std::string* contents) {
  std::vector<std::string> entries;
  CollectOptionEntries(depth, options, pool, &entries);
  const std::string prefix = IndentPrefix(depth);
  for (const std::string& entry : entries) {
    strings::SubstituteInto(contents, "$0option $1;\n", prefix, entry);
  }
  return !entries.empty();
}

bool AppendBracketedOptions(int depth, const Message& options, const DescriptorPool* pool,
                            std::string* contents) {
  std::vector<std::string> entries;
  CollectOptionEntries(depth, options, pool, &entries);
  JoinStrings(entries.begin(), entries.end(), ", ", contents);
  return !entries.empty();
}

}  // namespace veltra::tarvex::internal
