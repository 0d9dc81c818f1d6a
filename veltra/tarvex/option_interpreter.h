// DescriptorBuilder::OptionInterpreter: turns the uninterpreted options of a
// file being built into real option values.
//
// Each options copy that still holds uninterpreted options is handed over
// after cross-linking. The interpreter resolves every option's dotted name
// to a field or an extension of the options type, checks the value against
// the field's type and appends the value's wire encoding to the copy's
// unknown fields; it never sets a field through a typed setter. Once all
// options of a copy are in, the copy is serialized and parsed back, so every
// field its class knows lands in its proper place and the rest (custom
// options the class does not know) stay unknown fields.
//
// Which file does what:
//   option_interpreter.cc            pending entries, names, the reparse,
//                                    source-location rewriting
//   option_interpreter_values.cc     scalar values and the integer encoders
//   option_interpreter_aggregate.cc  message values written as text
//   option_interpreter_required.cc   required fields of options this pool
//                                    defines
//
// The interpreter runs inside a build, which may hold its pool's mutex, so
// it resolves names only through the builder's own lookups and the file
// tables, never through the pool's public (locking) lookups.
#ifndef VELTRA_TARVEX_OPTION_INTERPRETER_H_
#define VELTRA_TARVEX_OPTION_INTERPRETER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor_builder.h"
#include "veltra/tarvex/recursion_limit.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

class DynamicMessageFactory;
class SourceCodeInfo;
class UninterpretedOption;

class DescriptorBuilder::OptionInterpreter {
 public:
  // `builder` must not be null and must outlive the interpreter.
  explicit OptionInterpreter(DescriptorBuilder* builder);
  OptionInterpreter(const OptionInterpreter&) = delete;
  OptionInterpreter& operator=(const OptionInterpreter&) = delete;
  ~OptionInterpreter();

  // Interprets every uninterpreted option of one pending entry. False when
  // one of them failed: it was reported and the rest of the entry is
  // abandoned; the copy keeps what the earlier options added.
  bool InterpretPending(const PendingOptions& entry);

  // Moves the source locations of the interpreted options to the paths of
  // the values they became; a sub-location of a replaced option is dropped.
  void RewriteSourceLocations(SourceCodeInfo* info) const;

  // Options are parsed back with the wire format's default recursion
  // limit: no option value may nest messages deeper than that below the
  // options message, or it could never be parsed back.
  static constexpr int kMaxMessageDepth = kDefaultRecursionLimit;
  // Option names nest no deeper than that budget, and the checks on the way
  // down recurse once per level.
  static constexpr int kMaxOptionNameParts = kMaxMessageDepth;

 private:
  class AggregateOptionFinder;

  // One uninterpreted option (`current_option_`) into `options`.
  // `source_path` is its location path, `element_path` that of the options.
  bool InterpretOne(Message* options, const std::vector<int32_t>& source_path,
                    const std::vector<int32_t>& element_path);
  // False (reported) when an earlier option of this entry already set the
  // singular leaf at the end of `intermediate`, read from `set`.
  bool CheckNotAlreadySet(const std::vector<const FieldDescriptor*>& intermediate,
                          size_t first, const FieldDescriptor* leaf,
                          const std::string& option_name, const UnknownFieldSet& set);
  // Appends the value of `current_option_` for `leaf` to `set`; false when
  // the value does not fit the field (reported).
  bool EncodeOptionValue(const FieldDescriptor* leaf, UnknownFieldSet* set);
  static void EncodeInt32Value(int number, int32_t value, FieldDescriptor::Type type,
                               UnknownFieldSet* set);
  static void EncodeInt64Value(int number, int64_t value, FieldDescriptor::Type type,
                               UnknownFieldSet* set);
  static void EncodeUInt32Value(int number, uint32_t value, FieldDescriptor::Type type,
                                UnknownFieldSet* set);
  static void EncodeUInt64Value(int number, uint64_t value, FieldDescriptor::Type type,
                                UnknownFieldSet* set);
  // A message or group value written as text between braces.
  bool EncodeAggregateValue(const FieldDescriptor* leaf, UnknownFieldSet* set);
  // Keeps the option as it is, in the copy's uninterpreted options.
  static void KeepUninterpreted(const UninterpretedOption& option, Message* options);
  // The reparse of a fully interpreted copy (reported when it fails).
  void ReparseOptions(const PendingOptions& entry);
  // Custom options whose extensions this pool defines stay unknown fields of
  // the compiled options class, so its IsInitialized cannot see a required
  // field they leave unset; a program that compiles the same files in parses
  // them as extensions and refuses them. False (reported) when such an
  // option, read from `encoded` as a message of this pool's type, lacks a
  // required field (option_interpreter_required.cc).
  bool PoolDefinedOptionsInitialized(const PendingOptions& entry, const std::string& encoded);
  // Each field that holds a message or group, with its value's fields.
  using MessageValues =
      std::vector<std::pair<const FieldDescriptor*, std::unique_ptr<UnknownFieldSet>>>;
  // Reads `fields` as a message of `type`, as its parse would: the required
  // fields set go to `present`, the values of its message and group fields
  // to `values` (a singular field's occurrences merged).
  void ReadOptionFields(const Descriptor* type, const UnknownFieldSet& fields,
                        std::set<const FieldDescriptor*>* present, MessageValues* values);
  // The first required field that `fields`, read as a message of `type` at
  // `depth` below the options message, or a message within, leaves unset;
  // null when there is none.
  const FieldDescriptor* MissingRequiredField(const Descriptor* type,
                                              const UnknownFieldSet& fields, int depth);
  // Field `number` of `type` or an extension of it in its ranges, through
  // the builder's own lookups.
  const FieldDescriptor* FieldOfNumber(const Descriptor* type, uint32_t number);

  void ReportNameError(const std::string& text);
  void ReportValueError(const std::string& text);

  DescriptorBuilder* builder_;
  const PendingOptions* current_entry_ = nullptr;
  const UninterpretedOption* current_option_ = nullptr;
  // Source path of each interpreted option -> path of the value it became.
  std::map<std::vector<int32_t>, std::vector<int32_t>> path_map_;
  // Path of a repeated option field -> values interpreted into it so far.
  std::map<std::vector<int32_t>, int32_t> repeated_counts_;
  // Number of the first field of each option name in the current entry ->
  // that name as the first option to use it wrote it.
  std::map<int, std::string> option_names_;
  std::unique_ptr<DynamicMessageFactory> message_factory_;
  // How deep the current option's aggregate value may nest messages: what
  // the options message and the option's name leave of kMaxMessageDepth.
  int aggregate_depth_budget_ = kMaxMessageDepth - 1;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_OPTION_INTERPRETER_H_
