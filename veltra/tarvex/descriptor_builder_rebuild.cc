// The identical-rebuild test: a description whose name is already built is
// no new build when the built file, copied back as a description, encodes
// to the same bytes. The copy carries only the JSON names the schema gave,
// and no source information.
#include "veltra/tarvex/descriptor_builder.h"

#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex {

bool DescriptorBuilder::IsSameAsExisting(const FileDescriptor* existing,
                                         const FileDescriptorTvx& proto) {
  FileDescriptorTvx existing_proto;
  existing->CopyTo(&existing_proto);
  // A tvx2 file's copy leaves the syntax out; a description that names it
  // is still the same file.
  if (existing->syntax() == FileDescriptor::SYNTAX_TVX2 && proto.has_syntax()) {
    existing_proto.set_syntax(FileDescriptor::SyntaxName(FileDescriptor::SYNTAX_TVX2));
  }
  return existing_proto.SerializeToNewString() == proto.SerializeToNewString();
}

}  // namespace veltra::tarvex
