// Reads of descriptor-schema options and source information for the
// descriptor records.
#include "veltra/tarvex/descriptor_option_reads.h"

#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex::internal {

bool MapEntryOption(const MessageOptions& options) { return options.map_entry(); }
bool MessageSetWireFormatOption(const MessageOptions& options) {
  return options.message_set_wire_format();
}
// Tells an option that was set, even to false, from one left out; is_packed needs the difference.
bool HasPackedOption(const FieldOptions& options) { return options.has_packed(); }
bool PackedOption(const FieldOptions& options) { return options.packed(); }

// Returns the address of the one shared default instance, so created values share it and none owns
// it.
const EnumValueOptions* DefaultEnumValueOptions() {
  return reinterpret_cast<const EnumValueOptions*>(&_EnumValueOptions_default_instance_);
}

void CopyExtensionRange(int32_t start, int32_t end, const ExtensionRangeOptions* options,
                        DescriptorTvx_ExtensionRange* proto) {
  proto->set_start(start);
  proto->set_end(end);
  // The default is recognised by address, not by content. Calling `mutable_options` for it would
  // mark the options as present in `proto`.
  if (options != nullptr &&
      options != reinterpret_cast<const ExtensionRangeOptions*>(
                     &_ExtensionRangeOptions_default_instance_)) {
    proto->mutable_options()->CopyFrom(*options);
  }
}

int SourceLocationCount(const SourceCodeInfo& info) { return info.location_size(); }

// The caller gets a copy of the path, independent of `info`.
std::vector<int32_t> SourceLocationPath(const SourceCodeInfo& info, int index) {
  const SourceCodeInfo_Location& location = info.location(index);
  return std::vector<int32_t>(location.path().begin(), location.path().end());
}

// The pointer leads into `info` and is valid only as long as that object.
const SourceCodeInfo_Location* SourceLocation(const SourceCodeInfo& info, int index) {
  return &info.location(index);
}

}  // namespace veltra::tarvex::internal
