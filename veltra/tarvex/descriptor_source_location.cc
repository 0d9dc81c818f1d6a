// Source locations of descriptors, looked up by each element's location path
// in its file's source information, and the comment printer that writes
// the comments found there around printed schema text.
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_debug_string.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/pool_tables.h"
#include "veltra/tarvex/string_util.h"
#include "veltra/tarvex/substitute.h"

namespace veltra::tarvex {

// ------------------------------------------------------------ lookups

bool FileDescriptor::GetSourceLocationByPath(const std::vector<int>& path,
                                             SourceLocation* out_location) const {
  // A null output pointer is a caller error and fails the check. The ordinary "no location" cases
  // below return false before anything is written, so the caller's struct keeps its old contents.
  TVX_CHECK(out_location != nullptr);
  if (tables_ == nullptr) return false;
  const SourceCodeInfo_Location* location =
      tables_->FindLocationByPath(path, source_code_info_);
  if (location == nullptr) return false;
  const int span_size = location->span_size();
  // A span holds three or four numbers; a location with another count is reported as not found,
  // which keeps the span() reads below in range.
  if (span_size != 3 && span_size != 4) return false;
  out_location->start_line = location->span(0);
  out_location->start_column = location->span(1);
  out_location->end_line = location->span(span_size == 4 ? 2 : 0);
  out_location->end_column = location->span(span_size - 1);
  out_location->leading_comments = location->leading_comments();
  out_location->trailing_comments = location->trailing_comments();
  // The loop appends, so without this clear a struct reused for a second lookup would keep the
  // detached comments of the first.
  out_location->leading_detached_comments.clear();
  for (int i = 0; i < location->leading_detached_comments_size(); ++i) {
    out_location->leading_detached_comments.push_back(location->leading_detached_comments(i));
  }
  return true;
}

bool FileDescriptor::GetSourceLocation(SourceLocation* out_location) const {
  // The empty path stands for the file as a whole.
  return GetSourceLocationByPath(std::vector<int>(), out_location);
}

namespace {

// Every element but the file finds its location through its path.
template <typename ElementDescriptor>
bool LocationOfElement(const ElementDescriptor* element, const FileDescriptor* file,
                       SourceLocation* out_location) {
  std::vector<int> path;
  element->AppendLocationPath(&path);
  return file->GetSourceLocationByPath(path, out_location);
}

}  // namespace

bool Descriptor::GetSourceLocation(SourceLocation* out_location) const {
  return LocationOfElement(this, file(), out_location);
}

bool FieldDescriptor::GetSourceLocation(SourceLocation* out_location) const {
  return LocationOfElement(this, file(), out_location);
}

// The file is reached through the containing message; enum values and methods likewise go through
// their parent type or service.
bool OneofDescriptor::GetSourceLocation(SourceLocation* out_location) const {
  return LocationOfElement(this, containing_type()->file(), out_location);
}

bool EnumDescriptor::GetSourceLocation(SourceLocation* out_location) const {
  return LocationOfElement(this, file(), out_location);
}

bool EnumValueDescriptor::GetSourceLocation(SourceLocation* out_location) const {
  return LocationOfElement(this, type()->file(), out_location);
}

bool ServiceDescriptor::GetSourceLocation(SourceLocation* out_location) const {
  return LocationOfElement(this, file(), out_location);
}

bool MethodDescriptor::GetSourceLocation(SourceLocation* out_location) const {
  return LocationOfElement(this, service()->file(), out_location);
}

// ------------------------------------------------------ comment printer

namespace internal {

// The lookup is done once here and its result kept, so the two Add methods can be called before
// and after the element's text without searching again. With include_comments off, no lookup is
// made.
CommentPrinter::CommentPrinter(const FileDescriptor* file, const std::vector<int>& path,
                               const std::string& prefix, const DebugStringOptions& options)
    : options_(options), prefix_(prefix) {
  if (options.include_comments) {
    have_source_location_ = file->GetSourceLocationByPath(path, &location_);
  }
}

void CommentPrinter::AddPreComment(std::string* output) const {
  if (!have_source_location_) return;
  for (const std::string& detached : location_.leading_detached_comments) {
    output->append(FormatComment(detached));
    // The blank line keeps a detached comment apart from what follows; without it, it would read
    // as part of the leading comment.
    output->append("\n");
  }
  if (!location_.leading_comments.empty()) {
    output->append(FormatComment(location_.leading_comments));
  }
}

void CommentPrinter::AddPostComment(std::string* output) const {
  if (have_source_location_ && !location_.trailing_comments.empty()) {
    output->append(FormatComment(location_.trailing_comments));
  }
}

// Strips the outer whitespace first, so a final newline does not turn into an extra comment line.
// With a two-space prefix, "One.\n Two.\n" becomes "  // One." and "  //  Two.", the second line
// keeping its own inner space.
std::string CommentPrinter::FormatComment(const std::string& text) const {
  std::string stripped = text;
  StripWhitespace(&stripped);
  std::vector<std::string> lines;
  SplitByAnyChar(stripped, "\n", &lines);
  std::string output;
  for (const std::string& line : lines) strings::SubstituteInto(&output, "$0// $1\n", prefix_, line);
  return output;
}

}  // namespace internal
}  // namespace veltra::tarvex
