// A schema description that fails to build with a known number of errors,
// for the tests of how a pool reports them.
#ifndef TESTS_TARVEX_FILE_WITH_ERRORS_H_
#define TESTS_TARVEX_FILE_WITH_ERRORS_H_

#include <string>

#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex {

// File `name` holding message `message_name` with `errors` fields f0, f1,
// ... of an undefined type: that many errors, against "<message_name>.f<i>",
// in field order.
inline FileDescriptorTvx FileWithErrors(const std::string& name, const std::string& message_name,
                                        int errors) {
  FileDescriptorTvx file;
  file.set_name(name);
  DescriptorTvx* message = file.add_message_type();
  message->set_name(message_name);
  for (int i = 0; i < errors; ++i) {
    FieldDescriptorTvx* field = message->add_field();
    field->set_name("f" + std::to_string(i));
    field->set_number(i + 1);
    field->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
    field->set_type_name("Undefined");
  }
  return file;
}

}  // namespace veltra::tarvex

#endif  // TESTS_TARVEX_FILE_WITH_ERRORS_H_
