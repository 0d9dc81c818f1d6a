// The parts of the schema text printer that the element printers share:
// comments from the source information around an element, and options
// rendered as option statements or as one bracket text.
//
//   descriptor_debug_string.cc          the element printers and the
//                                        DebugString entry points;
//   descriptor_debug_string_options.cc  option entries, read through
//                                        reflection and the text format;
//   descriptor_source_location.cc       GetSourceLocation and CommentPrinter.
//
// Nothing here keeps state between calls: each printed element makes its
// own CommentPrinter, each option list its own entries.
#ifndef VELTRA_TARVEX_DESCRIPTOR_DEBUG_STRING_H_
#define VELTRA_TARVEX_DESCRIPTOR_DEBUG_STRING_H_

#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.h"

namespace veltra::tarvex {

class Message;

namespace internal {

// Two blanks per level of depth.
inline std::string IndentPrefix(int depth) {
  return std::string(static_cast<size_t>(depth > 0 ? depth : 0) * 2, ' ');
}

// Writes the comments recorded for one element before and after it. With
// include_comments off, or without a location for the element, it writes
// nothing.
class CommentPrinter {
 public:
  template <typename ElementDescriptor>
  CommentPrinter(const ElementDescriptor* element, const std::string& prefix,
                 const DebugStringOptions& options)
      : options_(options), prefix_(prefix) {
    if (options.include_comments) have_source_location_ = element->GetSourceLocation(&location_);
  }
  // For the parts of a file that have a path but no descriptor of their
  // own (the syntax and package statements).
  CommentPrinter(const FileDescriptor* file, const std::vector<int>& path,
                 const std::string& prefix, const DebugStringOptions& options);

  // The leading detached comments, each followed by a blank line, then the
  // leading comment.
  void AddPreComment(std::string* output) const;
  // The trailing comment.
  void AddPostComment(std::string* output) const;
  // One "<prefix>// <line>\n" per non-empty line of the stripped text, so a
  // comment can never end the line early or hide the element after it.
  std::string FormatComment(const std::string& text) const;

 private:
  bool have_source_location_ = false;
  SourceLocation location_;
  DebugStringOptions options_;
  std::string prefix_;
};

// The option entries of an options message, each its name (extensions as
// "(.full.name)"), " = " and its value in text form; message values in
// braces over several lines indented for `depth`. When the options type
// of `pool` is not the message's own, the message is re-read as that type
// first, so custom options defined in `pool` show by name. True when there
// is at least one entry.
bool CollectOptionEntries(int depth, const Message& options, const DescriptorPool* pool,
                          std::vector<std::string>* entries);
// The same, read from the message as it is.
bool CollectOptionEntriesDirect(int depth, const Message& options,
                                std::vector<std::string>* entries);
// "<prefix>option <entry>;\n" per entry. True when one was written.
bool AppendOptionStatements(int depth, const Message& options, const DescriptorPool* pool,
                            std::string* contents);
// The entries joined by ", " (without the brackets). True when one was
// written.
bool AppendBracketedOptions(int depth, const Message& options, const DescriptorPool* pool,
                            std::string* contents);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_DEBUG_STRING_H_
