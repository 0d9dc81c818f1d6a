// The option interpreter's driver: one pending entry at a time, each option
// name resolved part by part, the value wrapped into the messages its name
// walks through, the reparse of the finished copy, and the rewriting of the
// file's source locations afterwards.
#include "veltra/tarvex/option_interpreter.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

// Runs all entries through one interpreter, because its path map and its counts of repeated values
// build up from entry to entry. The source locations come last: the rewrite needs the finished
// map, and one pass over the location list then serves the whole file.
void DescriptorBuilder::InterpretPendingOptions() {
  OptionInterpreter interpreter(this);
  for (const PendingOptions& entry : pending_options_) {
    // A failed entry is reported; the others still run.
    interpreter.InterpretPending(entry);
  }
  // The interpreter's maps hold paths and names by value, so the rewrite below still works once
  // the entries are gone.
  pending_options_.clear();
  // The info was copied into the pool by this build when it is not the
  // shared default instance.
  if (file_->source_code_info_ != &SourceCodeInfo::default_instance()) {
    interpreter.RewriteSourceLocations(const_cast<SourceCodeInfo*>(file_->source_code_info_));
  }
}

DescriptorBuilder::OptionInterpreter::OptionInterpreter(DescriptorBuilder* builder)
    : builder_(builder), message_factory_(std::make_unique<DynamicMessageFactory>()) {
  TVX_CHECK(builder_);
}

// Defined here because the header only forward-declares DynamicMessageFactory, and destroying the
// unique_ptr to it needs the complete type.
DescriptorBuilder::OptionInterpreter::~OptionInterpreter() = default;

// Usable only while InterpretPending is handling an option: both current pointers are dereferenced
// here, and they are null at other times.
void DescriptorBuilder::OptionInterpreter::ReportNameError(const std::string& text) {
  builder_->ReportError(current_entry_->element_name, *current_option_,
                        ErrorLocation::OPTION_NAME, text);
}

void DescriptorBuilder::OptionInterpreter::ReportValueError(const std::string& text) {
  builder_->ReportError(current_entry_->element_name, *current_option_,
                        ErrorLocation::OPTION_VALUE, text);
}

bool DescriptorBuilder::OptionInterpreter::InterpretPending(const PendingOptions& entry) {
  current_entry_ = &entry;
  // Names are tracked per entry. path_map_ and repeated_counts_ stay, since their keys start with
  // the element's own path.
  option_names_.clear();
  Message* options = entry.options;
  const Reflection* reflection = options->GetReflection();

  const FieldDescriptor* uninterpreted_options_field =
      options->GetDescriptor()->FindFieldByName("uninterpreted_option");
  TVX_CHECK(uninterpreted_options_field != nullptr)
      .AppendText("No field named \"uninterpreted_option\" in the Options tvx.");
  // The loop below reads the options from `declared`, so the copy's list can be emptied first.
  // What it holds afterwards is just what KeepUninterpreted puts back.
  reflection->ClearField(options, uninterpreted_options_field);

  // Becomes the location path of one option: for element path {8}, with U as the number of the
  // uninterpreted_option field, the third option is looked up as {8, U, 2}.
  std::vector<int32_t> source_path = entry.element_path;
  source_path.push_back(uninterpreted_options_field->number());

  const Message& declared = *entry.declared_options;
  const FieldDescriptor* original_uninterpreted_options_field =
      declared.GetDescriptor()->FindFieldByName("uninterpreted_option");
  TVX_CHECK(original_uninterpreted_options_field != nullptr)
      .AppendText("No field named \"uninterpreted_option\" in the Options tvx.");
  const Reflection* declared_reflection = declared.GetReflection();
  const int count = declared_reflection->FieldSize(declared, original_uninterpreted_options_field);

  for (int i = 0; i < count; ++i) {
    source_path.push_back(i);
    // The declared options are always of a generated options class.
    current_option_ = static_cast<const UninterpretedOption*>(
        &declared_reflection->GetRepeatedMessage(declared, original_uninterpreted_options_field,
                                                 i));
    // A failure also skips the reparse, so the values of earlier options stay in the copy as
    // unknown fields.
    if (!InterpretOne(options, source_path, entry.element_path)) {
      current_entry_ = nullptr;
      current_option_ = nullptr;
      return false;
    }
    // Drops the index so the next round can append its own.
    source_path.pop_back();
  }
  // The reparse belongs to the whole entry and not to one option, so it reports through builder_
  // with `entry` and needs neither pointer.
  current_entry_ = nullptr;
  current_option_ = nullptr;

  ReparseOptions(entry);
  return true;
}

void DescriptorBuilder::OptionInterpreter::ReparseOptions(const PendingOptions& entry) {
  Message* options = entry.options;
  const Reflection* reflection = options->GetReflection();
  // Everything moves to a fresh message and comes back through the wire, so
  // the encoded values land in the fields the options class knows.
  std::unique_ptr<Message> unparsed(options->NewInstance());
  // The fresh message is empty, so after the swap `options` is a clean target for the parse and
  // `unparsed` owns all the content.
  reflection->Swap(options, unparsed.get());
  std::string buffer;
  // ParseFromString would log the missing required fields, which lists the
  // message's extensions through the pool's lock that this build may hold;
  // the failure is reported below all the same.
  if (unparsed->AppendToString(&buffer) && options->ParsePartialFromString(buffer) &&
      options->IsInitialized()) {
    // The result can be dropped: a false has already been reported, and the parsed values stay in
    // `options` either way.
    PoolDefinedOptionsInitialized(entry, buffer);
    return;
  }

  static const char kPrefix[] =
      "Some options could not be correctly parsed using the tvx descriptors compiled into "
      "this binary.\nUnparsed options: ";
  // Saves whatever the failed parse produced. This must happen before the swap below, which puts
  // the unparsed content back into `options`.
  std::unique_ptr<Message> attempt(options->NewInstance());
  attempt->CopyFrom(*options);
  reflection->Swap(options, unparsed.get());
  // The copy keeps the unparsed content; the report prints its own.
  std::unique_ptr<Message> kept(options->NewInstance());
  kept->CopyFrom(*options);
  builder_->ReportUnparsedOptions(entry.element_name, *entry.declared_options, kPrefix,
                                  std::move(kept), std::move(attempt));
}

// Works in four steps: walk the name to the leaf field, refuse a second value for a singular leaf,
// encode the value, then wrap it and append it to the unknown fields. Nothing is appended before
// the last step, so a failure leaves `options` as it was. True also covers an option kept
// uninterpreted.
bool DescriptorBuilder::OptionInterpreter::InterpretOne(Message* options,
                                                        const std::vector<int32_t>& source_path,
                                                        const std::vector<int32_t>& element_path) {
  const UninterpretedOption& option = *current_option_;
  if (option.name_size() == 0) {
    ReportNameError("Option must have a name.");
    return false;
  }
  // Only the first part is tested, so a field of this name inside a nested message still resolves
  // normally.
  if (option.name(0).name_part() == "uninterpreted_option") {
    ReportNameError("Option must not use reserved name \"uninterpreted_option\".");
    return false;
  }

  // The pool being built may hold its own copy of the options type, with
  // the custom options of the file; otherwise the compiled-in type serves.
  const Descriptor* options_descriptor =
      builder_->FindSymbolAnywhere(options->GetDescriptor()->full_name(), /*build_it=*/true)
          .message_descriptor();
  if (options_descriptor == nullptr) options_descriptor = options->GetDescriptor();
  TVX_CHECK(options_descriptor);

  const Descriptor* descriptor = options_descriptor;
  const FieldDescriptor* field = nullptr;
  std::vector<const FieldDescriptor*> intermediate_fields;
  std::string name;
  // Grows by one field number per name part: if "(foo).bar" has numbers 50001 and 2 and the
  // element path is {8}, it ends as {8, 50001, 2}.
  std::vector<int32_t> dest_path = element_path;

  for (int i = 0; i < option.name_size(); ++i) {
    const UninterpretedOption_NamePart& part = option.name(i);
    // Cleared for each part, so that a name found below can only come from this part's lookup and
    // picks the right error text.
    builder_->misresolved_name_.clear();
    if (!name.empty()) name += ".";
    if (part.is_extension()) {
      name += "(" + part.name_part() + ")";
      field = builder_->ResolveNameOrPlaceholder(part.name_part(), current_entry_->name_scope,
                                                 DescriptorPool::PLACEHOLDER_MESSAGE,
                                                 RESOLVE_ANY, /*build_it=*/true)
                  .field_descriptor();
    } else {
      name += part.name_part();
      field = descriptor->FindFieldByName(part.name_part());
    }

    if (field == nullptr) {
      // Returning here leaves no path_map_ entry, so the option's source location keeps its path
      // as well.
      if (builder_->pool_->allow_placeholders_) {
        KeepUninterpreted(option, options);
        return true;
      }
      if (!builder_->misresolved_name_.empty()) {
        // substr(1) drops the opening parenthesis, which the literal before it supplies again:
        // "(foo.bar)" is suggested as "(.foo.bar)".
        ReportNameError("Option \"" + name + "\" is resolved to \"(" +
                        builder_->misresolved_name_ +
                        ")\", which is not defined. The innermost scope is searched first in "
                        "name resolution. Consider using a leading '.'(i.e., \"(." +
                        name.substr(1) + "\") to start from the outermost scope.");
      } else {
        ReportNameError("Option \"" + name +
                        "\" unknown. Ensure that your tvx definition file imports the tvx which "
                        "defines the option.");
      }
      return false;
    }
    // Its type may still be open in a lazily building pool.
    builder_->ResolveLazyFieldType(field);
    // A plain name was looked up in `descriptor` itself, but an extension is found by scope alone
    // and may extend some other message. If the message it extends is a placeholder, the match
    // cannot be decided and the option is kept.
    if (field->containing_type() != descriptor) {
      if (field->containing_type()->is_placeholder()) {
        KeepUninterpreted(option, options);
        return true;
      }
      ReportNameError("Option field \"" + name + "\" is not a field or extension of message \"" +
                      descriptor->name() + "\".");
      return false;
    }

    dest_path.push_back(field->number());
    if (i + 1 < option.name_size()) {
      if (field->type() != FieldDescriptor::TYPE_MESSAGE &&
          field->type() != FieldDescriptor::TYPE_GROUP) {
        ReportNameError("Option \"" + name + "\" is an atomic type, not a message.");
        return false;
      }
      if (field->is_repeated()) {
        ReportNameError("Option field \"" + name +
                        "\" is a repeated message. Repeated message options must be "
                        "initialized using an aggregate value.");
        return false;
      }
      // At most kMaxOptionNameParts - 1 fields get into the list. That bounds the recursion of
      // CheckNotAlreadySet and keeps the aggregate budget computed below from dropping under 0.
      if (static_cast<int>(intermediate_fields.size()) + 1 >= kMaxOptionNameParts) {
        ReportNameError("Option \"" + name + "\" nests more than " +
                        std::to_string(kMaxOptionNameParts) + " messages deep.");
        return false;
      }
      intermediate_fields.push_back(field);
      descriptor = field->message_type();
    }
  }

  const FieldDescriptor* leaf = field;
  const Reflection* reflection = options->GetReflection();
  // Values of earlier options sit in the unknown fields until the reparse, so that is where a
  // duplicate shows. A repeated leaf may take any number of values.
  if (!leaf->is_repeated() &&
      !CheckNotAlreadySet(intermediate_fields, 0, leaf, name,
                          reflection->UnknownFieldsOrEmpty(*options))) {
    return false;
  }

  // An aggregate value sits below the options message and every message
  // its name walks through; all of them nest within one parse's limit.
  aggregate_depth_budget_ = kMaxMessageDepth - 1 - static_cast<int>(intermediate_fields.size());
  auto set = std::make_unique<UnknownFieldSet>();
  if (!EncodeOptionValue(leaf, set.get())) return false;

  // Wrap the value into each message its name walks through, innermost
  // first.
  for (auto it = intermediate_fields.rbegin(); it != intermediate_fields.rend(); ++it) {
    // For "(foo).bar.baz = 5" with int32 baz = 3, bar = 2 and foo = 1, `set` starts as field 3
    // with value 5, or bytes 18 05. The first round makes it field 2 holding those bytes, the
    // second field 1 holding 12 02 18 05.
    const FieldDescriptor* intermediate = *it;
    auto parent = std::make_unique<UnknownFieldSet>();
    switch (intermediate->type()) {
      case FieldDescriptor::TYPE_GROUP:
        parent->AppendGroup(static_cast<uint32_t>(intermediate->number()))
            ->AppendCopiesFrom(*set);
        break;
      case FieldDescriptor::TYPE_MESSAGE: {
        std::string* bytes =
            parent->AppendLengthDelimited(static_cast<uint32_t>(intermediate->number()));
        io::StringOutputStream stream(bytes);
        io::CodedOutputStream out(&stream);
        out.SetCur(set->WriteToBuffer(out.Cur(), out.output()));
        TVX_CHECK(!out.HadError())
            .AppendText("Unexpected failure while serializing option submessage ")
            .AppendString(name)
            .AppendText("\".");
        break;
      }
      // The name walk lets only message and group fields into the list, so this case is not
      // expected.
      default:
        TVX_LOG(FATAL)
            .AppendText("Invalid wire type for CPPTYPE_MESSAGE: ")
            .AppendLongLong(intermediate->type());
        return false;
    }
    set = std::move(parent);
  }

  // "(foo).a" and "(foo).b" leave two occurrences of foo here. The reparse merges them into one
  // message, as the wire format does for a singular message field.
  reflection->UnknownFieldsForWrite(options)->AppendCopiesFrom(*set);
  // The index picks the number of the first name part, and emplace keeps the name already stored
  // for it.
  option_names_.emplace(dest_path[element_path.size()], name);

  // The count is looked up before the index is added, so all values of one field share a key. With
  // key {8, 50001}, the second value reads 1 and its path becomes {8, 50001, 1}.
  if (leaf->is_repeated()) {
    int32_t& count = repeated_counts_[dest_path];
    dest_path.push_back(count++);
  }
  path_map_[source_path] = std::move(dest_path);
  return true;
}

// Follows `intermediate` from index `first` down through the encoded values, one level per call,
// and looks for the leaf's number at the bottom.
bool DescriptorBuilder::OptionInterpreter::CheckNotAlreadySet(
    const std::vector<const FieldDescriptor*>& intermediate, size_t first,
    const FieldDescriptor* leaf, const std::string& option_name, const UnknownFieldSet& set) {
  if (first == intermediate.size()) {
    for (const UnknownFieldEntry& entry : set) {
      if (entry.number == static_cast<uint32_t>(leaf->number())) {
        ReportNameError("Option \"" + option_name + "\" was already set.");
        return false;
      }
    }
    return true;
  }

  const FieldDescriptor* field = intermediate[first];
  for (const UnknownFieldEntry& entry : set) {
    // Each option appended its own occurrence of the outer field, so a match does not end the
    // loop: the leaf may sit in a later one.
    if (entry.number != static_cast<uint32_t>(field->number())) continue;
    switch (field->type()) {
      case FieldDescriptor::TYPE_GROUP:
        if (entry.kind == UnknownFieldEntry::KIND_GROUP &&
            !CheckNotAlreadySet(intermediate, first + 1, leaf, option_name,
                                *entry.value.group)) {
          return false;
        }
        break;
      case FieldDescriptor::TYPE_MESSAGE:
        if (entry.kind == UnknownFieldEntry::KIND_LENGTH_DELIMITED) {
          const std::string& bytes = *entry.value.length_delimited;
          // Submessages are stored as bytes, so each level is decoded again into a temporary set
          // that lives only for this check.
          UnknownFieldSet nested;
          // Bytes that do not parse as fields cannot hold the leaf.
          if (nested.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) &&
              !CheckNotAlreadySet(intermediate, first + 1, leaf, option_name, nested)) {
            return false;
          }
        }
        break;
      default:
        TVX_LOG(FATAL)
            .AppendText("Invalid wire type for CPPTYPE_MESSAGE: ")
            .AppendLongLong(field->type());
        return false;
    }
  }
  return true;
}

// The option goes back in as an ordinary field of the copy, so the reparse carries it along with
// the rest.
void DescriptorBuilder::OptionInterpreter::KeepUninterpreted(const UninterpretedOption& option,
                                                             Message* options) {
  const FieldDescriptor* field =
      options->GetDescriptor()->FindFieldByName("uninterpreted_option");
  TVX_CHECK(field != nullptr);
  options->GetReflection()->AddMessage(options, field)->CopyFrom(option);
}

// Builds a new list only once a location matches. Until then `info` is merely read, and without a
// match it stays untouched.
void DescriptorBuilder::OptionInterpreter::RewriteSourceLocations(SourceCodeInfo* info) const {
  if (path_map_.empty()) return;

  SourceCodeInfo rewritten;
  bool matched = false;
  bool copying = false;
  std::vector<int32_t> matched_path;
  for (int i = 0; i < info->location_size(); ++i) {
    const SourceCodeInfo_Location& location = info->location(i);
    std::vector<int32_t> path(location.path().begin(), location.path().end());
    // Relies on sub-locations following their parent directly: the first path outside the matched
    // prefix ends the skipping. After a match on {8, U, 0}, {8, U, 0, 2} is dropped, and so is a
    // repeated {8, U, 0}.
    if (matched) {
      // Sub-locations of a replaced option go with it.
      if (path.size() >= matched_path.size() &&
          std::equal(matched_path.begin(), matched_path.end(), path.begin())) {
        continue;
      }
      matched = false;
    }
    matched_path = path;
    auto found = path_map_.find(path);
    if (found == path_map_.end()) {
      // Before the first match nothing needs copying, because the loop below catches up on all
      // earlier locations at once.
      if (copying) rewritten.add_location()->CopyFrom(location);
      continue;
    }
    matched = true;
    if (!copying) {
      copying = true;
      // None of the locations before the first match was replaced or dropped, so they are taken
      // over as they are.
      for (int j = 0; j < i; ++j) rewritten.add_location()->CopyFrom(info->location(j));
    }
    SourceCodeInfo_Location* moved = rewritten.add_location();
    moved->CopyFrom(location);
    // Only the path changes; the rest of the location, such as its span, comes from the copy.
    moved->clear_path();
    for (int32_t element : found->second) moved->add_path(element);
  }
  // The swap hands the old list to `rewritten`, which frees it on return.
  if (copying) info->mutable_location()->Swap(rewritten.mutable_location());
}

}  // namespace veltra::tarvex
