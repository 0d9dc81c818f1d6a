// Reads of descriptor-schema options and source information for the
// descriptor records.
//
// Until the descriptor schema's classes are part of the build, no options
// or source-information object can exist: the records then hold null for
// them, which means "none given", and meeting a non-null one is a fault.
#include "veltra/tarvex/descriptor_option_reads.h"

#include "veltra/tarvex/logging.h"

#if __has_include("veltra/tarvex/descriptor.tvx.h")
#include "veltra/tarvex/descriptor.tvx.h"
#define TVX_HAVE_DESCRIPTOR_SCHEMA 1
#endif

namespace veltra::tarvex::internal {

#ifdef TVX_HAVE_DESCRIPTOR_SCHEMA

bool MapEntryOption(const MessageOptions& options) { return options.map_entry(); }
bool MessageSetWireFormatOption(const MessageOptions& options) {
  return options.message_set_wire_format();
}
bool HasPackedOption(const FieldOptions& options) { return options.has_packed(); }
bool PackedOption(const FieldOptions& options) { return options.packed(); }

const EnumValueOptions* DefaultEnumValueOptions() {
  return reinterpret_cast<const EnumValueOptions*>(&_EnumValueOptions_default_instance_);
}

void CopyExtensionRange(int32_t start, int32_t end, const ExtensionRangeOptions* options,
                        DescriptorTvx_ExtensionRange* proto) {
  proto->set_start(start);
  proto->set_end(end);
  if (options != nullptr &&
      options != reinterpret_cast<const ExtensionRangeOptions*>(
                     &_ExtensionRangeOptions_default_instance_)) {
    proto->mutable_options()->CopyFrom(*options);
  }
}

int SourceLocationCount(const SourceCodeInfo& info) { return info.location_size(); }

std::vector<int32_t> SourceLocationPath(const SourceCodeInfo& info, int index) {
  const SourceCodeInfo_Location& location = info.location(index);
  return std::vector<int32_t>(location.path().begin(), location.path().end());
}

const SourceCodeInfo_Location* SourceLocation(const SourceCodeInfo& info, int index) {
  return &info.location(index);
}

#else  // no descriptor schema classes yet

namespace {
// A FATAL record always throws, so this never returns.
[[noreturn]] void NoSchemaObject() {
  TVX_LOG(FATAL).AppendText("descriptor schema object met without the descriptor schema classes");
  __builtin_unreachable();
}
}  // namespace

bool MapEntryOption(const MessageOptions&) { NoSchemaObject(); }
bool MessageSetWireFormatOption(const MessageOptions&) { NoSchemaObject(); }
bool HasPackedOption(const FieldOptions&) { NoSchemaObject(); }
bool PackedOption(const FieldOptions&) { NoSchemaObject(); }
const EnumValueOptions* DefaultEnumValueOptions() { return nullptr; }
void CopyExtensionRange(int32_t, int32_t, const ExtensionRangeOptions*,
                        DescriptorTvx_ExtensionRange*) {
  NoSchemaObject();
}
int SourceLocationCount(const SourceCodeInfo&) { NoSchemaObject(); }
std::vector<int32_t> SourceLocationPath(const SourceCodeInfo&, int) { NoSchemaObject(); }
const SourceCodeInfo_Location* SourceLocation(const SourceCodeInfo&, int) { NoSchemaObject(); }

#endif

}  // namespace veltra::tarvex::internal
