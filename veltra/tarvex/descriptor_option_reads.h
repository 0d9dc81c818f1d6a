// The few option fields and default instances of the descriptor schema that
// the descriptor records read, behind plain functions so that descriptor.h
// and its includers need not include the schema's generated header.
#ifndef VELTRA_TARVEX_DESCRIPTOR_OPTION_READS_H_
#define VELTRA_TARVEX_DESCRIPTOR_OPTION_READS_H_

#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.h"

namespace veltra::tarvex {

class SourceCodeInfo_Location;

namespace internal {

// Each reads the option of a non-null options object.
bool MapEntryOption(const MessageOptions& options);
bool MessageSetWireFormatOption(const MessageOptions& options);
bool HasPackedOption(const FieldOptions& options);
bool PackedOption(const FieldOptions& options);

// The options given to values created for undeclared enum numbers.
const EnumValueOptions* DefaultEnumValueOptions();

// Sets start and end of `proto` and copies `options` into it unless they
// are the default instance.
void CopyExtensionRange(int32_t start, int32_t end, const ExtensionRangeOptions* options,
                        DescriptorTvx_ExtensionRange* proto);

// The number of locations of the source information, and the path and
// address of location `index`.
int SourceLocationCount(const SourceCodeInfo& info);
std::vector<int32_t> SourceLocationPath(const SourceCodeInfo& info, int index);
const SourceCodeInfo_Location* SourceLocation(const SourceCodeInfo& info, int index);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_OPTION_READS_H_
