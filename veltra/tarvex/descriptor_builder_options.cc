// Copying an element's options into the pool. The copy goes through the
// wire form (serialize, then parse into a pool-owned object), so known
// fields, extensions, uninterpreted options and unknown fields all come
// over without reflection. A copy that still holds uninterpreted options is
// recorded for the option interpreter.
#include "veltra/tarvex/descriptor_builder.h"

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

template <typename OptionsType>
const OptionsType* DescriptorBuilder::CopyOptionsInto(const std::string& name_scope,
                                                      const std::string& element_name,
                                                      const OptionsType& source,
                                                      std::vector<int32_t> path,
                                                      const char* options_type_name) {
  OptionsType* copy = tables_->Create<OptionsType>();
  if (!source.IsInitialized()) {
    ReportError(name_scope + "." + element_name, source, ErrorLocation::OPTION_NAME,
                "Uninterpreted option is missing name or value.");
    return nullptr;
  }
  const std::string encoded = source.SerializeToNewString();
  // Bytes just written from an initialized message of the same type.
  (void)copy->ParseFromString(encoded);
  if (copy->uninterpreted_option_size() > 0) {
    pending_options_.push_back({name_scope, element_name, std::move(path), &source, copy});
  }
  // Only imports not yet seen in use can be affected.
  if (!unused_imports_.empty()) MarkImportsOfEncodedOptions(options_type_name, encoded);
  return copy;
}

void DescriptorBuilder::MarkImportsOfEncodedOptions(const std::string& options_type_name,
                                                    const std::string& encoded) {
  const Descriptor* options_type = tables_->FindSymbol(options_type_name).message_descriptor();
  if (options_type == nullptr) return;
  // Walk the top-level fields; a number that is a known extension of the
  // options type is a custom option defined by that extension's file.
  io::CodedInputStream input(reinterpret_cast<const uint8_t*>(encoded.data()),
                             static_cast<int>(encoded.size()));
  for (uint32_t tag = input.ReadTag(); tag != 0; tag = input.ReadTag()) {
    if (const FieldDescriptor* extension = pool_->FindBuiltExtensionByNumber(
            options_type, internal::WireFormatLite::TagFieldNumber(tag))) {
      unused_imports_.erase(extension->file());
    }
    if (!internal::WireFormatLite::SkipField(&input, tag)) return;
  }
}

void DescriptorBuilder::CopyOptions(const MessageOptions& source, Descriptor* element) {
  std::vector<int32_t> path;
  element->AppendLocationPath(&path);
  path.push_back(7);  // DescriptorTvx.options
  element->options_ = CopyOptionsInto(element->full_name(), element->full_name(), source,
                                      std::move(path), "veltra.tarvex.MessageOptions");
}

void DescriptorBuilder::CopyOptions(const FieldOptions& source, FieldDescriptor* element) {
  std::vector<int32_t> path;
  element->AppendLocationPath(&path);
  path.push_back(8);  // FieldDescriptorTvx.options
  element->options_ = CopyOptionsInto(element->full_name(), element->full_name(), source,
                                      std::move(path), "veltra.tarvex.FieldOptions");
}

void DescriptorBuilder::CopyOptions(const OneofOptions& source, OneofDescriptor* element) {
  std::vector<int32_t> path;
  element->AppendLocationPath(&path);
  path.push_back(2);  // OneofDescriptorTvx.options
  element->options_ = CopyOptionsInto(element->full_name(), element->full_name(), source,
                                      std::move(path), "veltra.tarvex.OneofOptions");
}

void DescriptorBuilder::CopyOptions(const EnumOptions& source, EnumDescriptor* element) {
  std::vector<int32_t> path;
  element->AppendLocationPath(&path);
  path.push_back(3);  // EnumDescriptorTvx.options
  element->options_ = CopyOptionsInto(element->full_name(), element->full_name(), source,
                                      std::move(path), "veltra.tarvex.EnumOptions");
}

void DescriptorBuilder::CopyOptions(const EnumValueOptions& source,
                                    EnumValueDescriptor* element) {
  std::vector<int32_t> path;
  element->AppendLocationPath(&path);
  path.push_back(3);  // EnumValueDescriptorTvx.options
  element->options_ = CopyOptionsInto(element->full_name(), element->full_name(), source,
                                      std::move(path), "veltra.tarvex.EnumValueOptions");
}

void DescriptorBuilder::CopyOptions(const ServiceOptions& source, ServiceDescriptor* element) {
  std::vector<int32_t> path;
  element->AppendLocationPath(&path);
  path.push_back(3);  // ServiceDescriptorTvx.options
  element->options_ = CopyOptionsInto(element->full_name(), element->full_name(), source,
                                      std::move(path), "veltra.tarvex.ServiceOptions");
}

void DescriptorBuilder::CopyOptions(const MethodOptions& source, MethodDescriptor* element) {
  std::vector<int32_t> path;
  element->AppendLocationPath(&path);
  path.push_back(4);  // MethodDescriptorTvx.options
  element->options_ = CopyOptionsInto(element->full_name(), element->full_name(), source,
                                      std::move(path), "veltra.tarvex.MethodOptions");
}

void DescriptorBuilder::CopyFileOptions(const FileOptions& source, FileDescriptor* file) {
  file->options_ = CopyOptionsInto(file->package() + ".dummy", file->name(), source, {8},
                                   "veltra.tarvex.FileOptions");
}

void DescriptorBuilder::CopyExtensionRangeOptions(const ExtensionRangeOptions& source,
                                                  const Descriptor* parent, int range_index,
                                                  Descriptor::ExtensionRange* range) {
  std::vector<int32_t> path;
  parent->AppendLocationPath(&path);
  path.push_back(5);  // DescriptorTvx.extension_range
  path.push_back(range_index);
  path.push_back(3);  // DescriptorTvx.ExtensionRange.options
  range->options_ = CopyOptionsInto(parent->full_name(), parent->full_name(), source,
                                    std::move(path), "veltra.tarvex.ExtensionRangeOptions");
}

}  // namespace veltra::tarvex
