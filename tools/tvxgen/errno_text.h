// How tvxgen words an errno value inside its messages. Every message that
// says why a system call failed uses this one function, so that a reason
// reads the same wherever it comes ("cannot be read: permission denied",
// "cannot run: no such file or directory").
#ifndef TOOLS_TVXGEN_ERRNO_TEXT_H_
#define TOOLS_TVXGEN_ERRNO_TEXT_H_

#include <string>

namespace tvxgen {

// The text of an errno value as a message continues it: the C library's
// text with its first letter in lower case ("permission denied"), unless the
// first word is an abbreviation written in capitals.
std::string ErrnoText(int error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_ERRNO_TEXT_H_
