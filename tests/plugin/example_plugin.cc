// An example code generator built on genplug, used by the tests and
// runnable by hand:
//
//   tvxgen -I . -I benchmarks --plugin=build/asan/tests/plugin/example_plugin
//          --plugin_out=/tmp/listings benchmarks/benchmarks.tvx
//
// For each file to generate it writes "<file>.listing": the file's messages
// (nested ones included) with their fields, one line each, then its
// services with their methods. Once per batch it
// inserts a summary into the first listing at its "batch_summary" insertion
// point. The parameter makes it fail on purpose, for the tests:
// "fail" returns false without a text, "fail:<text>" returns false with that
// text (after writing the listings), "warn:<text>" succeeds with that text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/io/zero_copy_stream.h"

namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::FileDescriptor;
using veltra::tarvex::MethodDescriptor;
using veltra::tarvex::ServiceDescriptor;
using veltra::tarvex::compiler::CodeGenerator;
using veltra::tarvex::compiler::GeneratorContext;
using veltra::tarvex::compiler::Version;
using veltra::tarvex::io::ZeroCopyOutputStream;

// Copies `text` into the stream and gives back the space it did not fill.
void WriteAll(ZeroCopyOutputStream* stream, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    void* data;
    int size;
    if (!stream->Next(&data, &size)) return;
    const size_t n = std::min(static_cast<size_t>(size), text.size() - done);
    std::memcpy(data, text.data() + done, n);
    done += n;
    if (n < static_cast<size_t>(size)) stream->BackUp(size - static_cast<int>(n));
  }
}

const char* LabelName(FieldDescriptor::Label label) {
  switch (label) {
    case FieldDescriptor::LABEL_REQUIRED:
      return "required";
    case FieldDescriptor::LABEL_REPEATED:
      return "repeated";
    default:
      return "optional";
  }
}

std::string TypeName(const FieldDescriptor& field) {
  static const char* const kNames[] = {"",         "double",   "float",   "int64",  "uint64",
                                       "int32",    "fixed64",  "fixed32", "bool",   "string",
                                       "group",    "message",  "bytes",   "uint32", "enum",
                                       "sfixed32", "sfixed64", "sint32",  "sint64"};
  if (field.type() == FieldDescriptor::TYPE_MESSAGE ||
      field.type() == FieldDescriptor::TYPE_GROUP) {
    return field.message_type()->full_name();
  }
  if (field.type() == FieldDescriptor::TYPE_ENUM) return "enum";
  return kNames[field.type()];
}

void ListMessage(const Descriptor& message, std::string* out, int* message_count) {
  ++*message_count;
  *out += "message " + message.full_name() + "\n";
  for (int i = 0; i < message.field_count(); ++i) {
    const FieldDescriptor& field = *message.field(i);
    *out += "  " + std::to_string(field.number()) + " " + LabelName(field.label()) + " " +
            TypeName(field) + " " + field.name() + "\n";
  }
  for (int i = 0; i < message.nested_type_count(); ++i) {
    ListMessage(*message.nested_type(i), out, message_count);
  }
}

void ListService(const ServiceDescriptor& service, std::string* out) {
  *out += "service " + service.full_name() + "\n";
  for (int i = 0; i < service.method_count(); ++i) {
    const MethodDescriptor& method = *service.method(i);
    *out += "  rpc " + method.name() + " (" + (method.client_streaming() ? "stream " : "") +
            method.input_type()->full_name() + ") returns (" +
            (method.server_streaming() ? "stream " : "") + method.output_type()->full_name() +
            ")\n";
  }
}

class ListingGenerator : public CodeGenerator {
 public:
  bool Generate(const FileDescriptor* file, const std::string& /*parameter*/,
                GeneratorContext* context, std::string* /*error*/) const override {
    std::string text = "// Messages of " + file->name() + "\n";
    int messages = 0;
    for (int i = 0; i < file->message_type_count(); ++i) {
      ListMessage(*file->message_type(i), &text, &messages);
    }
    for (int i = 0; i < file->service_count(); ++i) ListService(*file->service(i), &text);
    text += "// @@tvx_insertion_point(batch_summary)\n";
    std::unique_ptr<ZeroCopyOutputStream> out(context->Open(file->name() + ".listing"));
    WriteAll(out.get(), text);
    return true;
  }

  bool GenerateBatch(const std::vector<const FileDescriptor*>& files, const std::string& parameter,
                     GeneratorContext* context, std::string* error) const override {
    if (!CodeGenerator::GenerateBatch(files, parameter, context, error)) return false;
    if (!files.empty()) {
      Version version;
      context->GetCompilerVersion(&version);
      std::unique_ptr<ZeroCopyOutputStream> out(
          context->OpenForInsert(files[0]->name() + ".listing", "batch_summary"));
      WriteAll(out.get(), "// " + std::to_string(files.size()) + " file(s) in this batch, from " +
                              "compiler " + std::to_string(version.major_()) + "." +
                              std::to_string(version.minor_()) + "." +
                              std::to_string(version.patch()) + version.suffix() + "\n");
    }
    if (parameter == "fail") return false;
    if (parameter.rfind("fail:", 0) == 0) {
      *error = parameter.substr(5);
      return false;
    }
    if (parameter.rfind("warn:", 0) == 0) *error = parameter.substr(5);
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ListingGenerator generator;
  return veltra::tarvex::compiler::PluginMain(argc, argv, &generator);
}
