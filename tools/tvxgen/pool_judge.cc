#include "tools/tvxgen/pool_judge.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/start_up_check.h"
#include "tools/tvxgen/tokenizer_places.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/name_forms.h"
#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/pool_tables.h"

namespace tvxgen {
namespace {

namespace tx = veltra::tarvex;
using ErrorLocation = tx::DescriptorPool::ErrorCollector::ErrorLocation;

// Where an element was written, and the parts of it an error can point at.
struct Place {
  enum class Kind {
    kOther,
    kRange,     // a reserved or extension range
    kNumbered,  // a field or enum value
  };
  SourcePos pos;
  // Line 0 where the element has none: a Place is made with the positions
  // its element has, the rest left out.
  SourcePos type_pos{};   // a field's type or extendee, a method's request type
  SourcePos value_pos{};  // a field's default, or an option's value
  const std::vector<OptionSetting>* options = nullptr;
  Kind kind = Kind::kOther;
  const Constant* option_value = nullptr;  // the value of an uninterpreted option
  SourcePos output_pos{};                  // a method's response type
};

// The place in the schema text of `line`:`column` of an aggregate option
// value's text, as the runtime's text parser counts them from the first byte
// of the text.
SourcePos PlaceInAggregate(const Constant& value, int line, int column) {
  return TokenizerPlaces(value.text, value.text_pos).Place(line, column);
}

bool SameName(const OptionSetting& setting, const tx::UninterpretedOption& option) {
  if (static_cast<int>(setting.name_parts.size()) != option.name_size()) return false;
  for (int i = 0; i < option.name_size(); ++i) {
    if (setting.name_parts[i].text != option.name(i).name_part() ||
        setting.name_parts[i].is_extension != option.name(i).is_extension()) {
      return false;
    }
  }
  return true;
}

// The places of one file's elements, found both by the description record
// the pool names in an error and by the element's full name. The model and
// the description list members in the same order, so they are walked side
// by side.
class FilePlaces {
 public:
  FilePlaces(const File& file, const tx::FileDescriptorTvx& proto) : file_(file) {
    by_name_[file.registered_path] = Place{SourcePos{}, {}, {}, &file.options};
    Add(file.options, proto.options().uninterpreted_option());
    for (int i = 0; i < proto.message_type_size() && i < static_cast<int>(file.messages.size());
         ++i) {
      AddMessage(*file.messages[i], proto.message_type(i));
    }
    for (int i = 0; i < proto.enum_type_size() && i < static_cast<int>(file.enums.size()); ++i) {
      AddEnum(*file.enums[i], proto.enum_type(i));
    }
    for (int i = 0; i < proto.extension_size() && i < static_cast<int>(file.extensions.size());
         ++i) {
      AddField(file.extensions[i], proto.extension(i));
    }
    for (int i = 0; i < proto.service_size() && i < static_cast<int>(file.services.size()); ++i) {
      AddService(file.services[i], proto.service(i));
    }
  }

  // An error inside an option's aggregate value: at its place in the value
  // when the value is the schema's aggregate text, else where Locate puts it.
  SourcePos LocateInValue(const std::string& element, const tx::Message* record, int line,
                          int column, const std::string& message) const {
    if (auto found = by_record_.find(record); found != by_record_.end()) {
      const Constant* value = found->second.option_value;
      if (value != nullptr && value->kind == Constant::Kind::kAggregate &&
          value->text_pos.line > 0) {
        return PlaceInAggregate(*value, line, column);
      }
    }
    return Locate(element, record, ErrorLocation::OPTION_VALUE, message);
  }

  // A map field written map<key, value>, whose entry type the schema never
  // names.
  struct MapOfEntry {
    const Field* field = nullptr;
    const tx::Message* record = nullptr;  // the field's description
    std::string entry_name;               // the entry type's short name
    std::string scope;                    // the full name of the message holding both
  };
  // The map field whose entry type has the full name `element`, or null.
  const MapOfEntry* MapWithEntry(const std::string& element) const {
    const auto found = maps_by_entry_.find(element);
    return found == maps_by_entry_.end() ? nullptr : &found->second;
  }
  // Whether `record` describes the entry type of a map field written
  // map<key, value>.
  bool IsEntryRecord(const tx::Message* record) const { return entry_records_.count(record) != 0; }
  // The map field that `record` describes, or null.
  const MapOfEntry* MapOfRecord(const tx::Message* record) const {
    const auto found = maps_by_record_.find(record);
    return found == maps_by_record_.end() ? nullptr : &found->second;
  }

  SourcePos Locate(const std::string& element, const tx::Message* record,
                   ErrorLocation location, const std::string& message) const {
    if (location == ErrorLocation::IMPORT) {
      for (const Import& import : file_.imports) {
        if (message.find("\"" + import.path + "\"") != std::string::npos) return import.pos;
      }
    }
    const Place* place = nullptr;
    if (auto found = by_record_.find(record); found != by_record_.end()) {
      place = &found->second;
      // A field or enum value whose number lies in a range is the fault,
      // not the range.
      if (place->kind == Place::Kind::kRange) {
        if (auto named = by_name_.find(element);
            named != by_name_.end() && named->second.kind == Place::Kind::kNumbered) {
          place = &named->second;
        }
      }
    } else if (auto named = by_name_.find(element); named != by_name_.end()) {
      place = &named->second;
    }
    if (place == nullptr) return SourcePos{};
    switch (location) {
      case ErrorLocation::TYPE:
      case ErrorLocation::EXTENDEE:
      case ErrorLocation::INPUT_TYPE:
        if (place->type_pos.line > 0) return place->type_pos;
        break;
      case ErrorLocation::OUTPUT_TYPE:
        if (place->output_pos.line > 0) return place->output_pos;
        break;
      case ErrorLocation::DEFAULT_VALUE:
      case ErrorLocation::OPTION_VALUE:
        if (place->value_pos.line > 0) return place->value_pos;
        break;
      default:
        break;
    }
    if (place->options != nullptr &&
        (location == ErrorLocation::OPTION_NAME || location == ErrorLocation::OPTION_VALUE ||
         location == ErrorLocation::OTHER)) {
      // The option the message quotes, else the element's first custom one.
      const OptionSetting* named = nullptr;
      const OptionSetting* first_custom = nullptr;
      for (const OptionSetting& setting : *place->options) {
        if (named == nullptr && message.find("\"" + setting.name + "\"") != std::string::npos) {
          named = &setting;
        }
        if (first_custom == nullptr && !setting.IsPlain()) first_custom = &setting;
      }
      const OptionSetting* chosen = named != nullptr ? named : first_custom;
      if (chosen != nullptr) {
        return location == ErrorLocation::OPTION_VALUE ? chosen->value.pos : chosen->pos;
      }
    }
    return place->pos;
  }

 private:
  // Uninterpreted options of the description, matched to the settings that
  // wrote them in order.
  void Add(const std::vector<OptionSetting>& settings,
           const tx::RepeatedPtrField<tx::UninterpretedOption>& options) {
    size_t next = 0;
    for (const tx::UninterpretedOption& option : options) {
      for (size_t i = next; i < settings.size(); ++i) {
        if (!SameName(settings[i], option)) continue;
        by_record_[&option] = Place{settings[i].pos, {}, settings[i].value.pos, nullptr,
                                    Place::Kind::kOther, &settings[i].value};
        next = i + 1;
        break;
      }
    }
  }

  template <typename Records>
  void AddRanges(const std::vector<NumberRange>& ranges, const Records& records) {
    for (int i = 0; i < records.Size() && i < static_cast<int>(ranges.size()); ++i) {
      by_record_[&records.Get(i)] = Place{ranges[i].pos, {}, {}, nullptr, Place::Kind::kRange};
    }
  }

  void AddMessage(const Message& message, const tx::DescriptorTvx& proto) {
    const Place place{message.pos, {}, {}, &message.options};
    by_record_[&proto] = place;
    by_name_[message.full_name] = place;
    Add(message.options, proto.options().uninterpreted_option());
    for (int i = 0; i < proto.field_size() && i < static_cast<int>(message.fields.size()); ++i) {
      AddField(message.fields[i], proto.field(i));
      if (message.fields[i].is_map) {
        const Field& field = message.fields[i];
        const MapOfEntry map{&field, &proto.field(i), tx::MapEntryTypeName(field.name),
                             message.full_name};
        maps_by_entry_[message.full_name + "." + map.entry_name] = map;
        maps_by_record_[&proto.field(i)] = map;
      }
    }
    for (int i = 0; i < proto.nested_type_size() && i < static_cast<int>(message.nested.size());
         ++i) {
      const Message& nested = *message.nested[i];
      const MapOfEntry* map = MapWithEntry(nested.full_name);
      // The parser places a map's entry type at the map field.
      if (map != nullptr && nested.pos.line == map->field->pos.line &&
          nested.pos.column == map->field->pos.column) {
        entry_records_.insert(&proto.nested_type(i));
      }
      AddMessage(nested, proto.nested_type(i));
    }
    for (int i = 0; i < proto.enum_type_size() && i < static_cast<int>(message.enums.size());
         ++i) {
      AddEnum(*message.enums[i], proto.enum_type(i));
    }
    for (int i = 0;
         i < proto.extension_size() && i < static_cast<int>(message.extensions.size()); ++i) {
      AddField(message.extensions[i], proto.extension(i));
    }
    AddRanges(message.extension_ranges, proto.extension_range());
    for (int i = 0;
         i < proto.extension_range_size() && i < static_cast<int>(message.extension_ranges.size());
         ++i) {
      Add(message.extension_ranges[i].options,
          proto.extension_range(i).options().uninterpreted_option());
    }
    AddRanges(message.reserved_ranges, proto.reserved_range());
    for (int i = 0; i < proto.oneof_decl_size() && i < static_cast<int>(message.oneofs.size());
         ++i) {
      const Oneof& declared = message.oneofs[i];
      const Place oneof{declared.pos, {}, {}, &declared.options};
      by_record_[&proto.oneof_decl(i)] = oneof;
      by_name_[message.full_name + "." + declared.name] = oneof;
      Add(declared.options, proto.oneof_decl(i).options().uninterpreted_option());
    }
  }

  void AddField(const Field& field, const tx::FieldDescriptorTvx& proto) {
    const SourcePos type_pos = field.extendee_name.empty() || field.type_pos.line > 0
                                   ? field.type_pos
                                   : field.pos;
    const Place place{field.pos, type_pos,
                      field.has_default ? field.default_value.pos : SourcePos{}, &field.options,
                      Place::Kind::kNumbered};
    by_record_[&proto] = place;
    by_name_[field.full_name] = place;
    Add(field.options, proto.options().uninterpreted_option());
  }

  void AddService(const Service& service, const tx::ServiceDescriptorTvx& proto) {
    const Place place{service.pos, {}, {}, &service.options};
    by_record_[&proto] = place;
    by_name_[service.full_name] = place;
    Add(service.options, proto.options().uninterpreted_option());
    for (int i = 0; i < proto.method_size() && i < static_cast<int>(service.methods.size());
         ++i) {
      const Method& method = service.methods[i];
      Place method_place{method.pos, method.input_pos, {}, &method.options};
      method_place.output_pos = method.output_pos;
      by_record_[&proto.method(i)] = method_place;
      by_name_[service.full_name + "." + method.name] = method_place;
      Add(method.options, proto.method(i).options().uninterpreted_option());
    }
  }

  void AddEnum(const Enum& enumeration, const tx::EnumDescriptorTvx& proto) {
    const Place place{enumeration.pos, {}, {}, &enumeration.options};
    by_record_[&proto] = place;
    by_name_[enumeration.full_name] = place;
    Add(enumeration.options, proto.options().uninterpreted_option());
    AddRanges(enumeration.reserved_ranges, proto.reserved_range());
    // Enum values are named as siblings of their enum.
    const size_t dot = enumeration.full_name.rfind('.');
    const std::string scope =
        dot == std::string::npos ? std::string() : enumeration.full_name.substr(0, dot + 1);
    for (int i = 0; i < proto.value_size() && i < static_cast<int>(enumeration.values.size());
         ++i) {
      const EnumValue& value = enumeration.values[i];
      const Place value_place{value.pos, {}, {}, &value.options, Place::Kind::kNumbered};
      by_record_[&proto.value(i)] = value_place;
      by_name_.emplace(scope + value.name, value_place);
      Add(value.options, proto.value(i).options().uninterpreted_option());
    }
  }

  const File& file_;
  std::map<const void*, Place> by_record_;
  std::map<std::string, Place> by_name_;
  std::map<std::string, MapOfEntry> maps_by_entry_;
  std::map<const void*, MapOfEntry> maps_by_record_;
  std::set<const void*> entry_records_;
};

// A warning of the pool, kept until the verdict says whether it stands.
struct PoolWarning {
  std::string file;
  SourcePos pos;
  std::string element_name;
  std::string message;
};

class LocatingCollector : public tx::DescriptorPool::ErrorCollector {
 public:
  LocatingCollector(const File& file, const FilePlaces& places, Diagnostics* diagnostics,
                    std::vector<PoolWarning>* warnings)
      : file_(file), places_(places), diagnostics_(diagnostics), warnings_(warnings) {}

  void AddError(const std::string&, const std::string& element_name, const tx::Message* record,
                ErrorLocation location, const std::string& message) override {
    const SourcePos pos = places_.Locate(element_name, record, location, message);
    if (const FilePlaces::MapOfEntry* map = places_.MapOfRecord(record)) {
      // The pool refuses a map's default twice, as a repeated field's and
      // as a message's, and finds the type of a map whose entry type it
      // refused to be no message: each follows from the first refusal.
      const bool follows = location == ErrorLocation::DEFAULT_VALUE
                               ? !refused_defaults_.insert(record).second
                               : location == ErrorLocation::TYPE && refused_entries_.count(record);
      if (follows) {
        ++errors;
        return;
      }
      if (location == ErrorLocation::DEFAULT_VALUE) {
        Report(pos, "map field \"" + map->field->name + "\" can't have a default value.");
        return;
      }
    }
    if (const FilePlaces::MapOfEntry* map = places_.MapWithEntry(element_name);
        map != nullptr && message == "\"" + map->entry_name + "\" is already defined in \"" +
                                         map->scope + "\".") {
      // The entry type is the map's, named after it: the message names both.
      refused_entries_.insert(map->record);
      const std::string field = "map field \"" + map->field->name + "\"";
      Report(pos, places_.IsEntryRecord(record)
                      ? field + " has the entry type \"" + map->entry_name + "\", but \"" +
                            map->entry_name + "\" is already defined in \"" + map->scope + "\"."
                      : message.substr(0, message.size() - 1) + ": it is the entry type of " +
                            field + ".");
      return;
    }
    Report(pos, message);
  }

  void AddErrorInOptionValue(const std::string&, const std::string& element_name,
                             const tx::Message* record, int32_t line, int32_t column,
                             const std::string& message) override {
    Report(places_.LocateInValue(element_name, record, line, column, message), message);
  }

  void AddWarning(const std::string&, const std::string& element_name, const tx::Message* record,
                  ErrorLocation location, const std::string& message) override {
    warnings_->push_back(PoolWarning{file_.display_path,
                                     places_.Locate(element_name, record, location, message),
                                     element_name, message});
  }

  int errors = 0;

 private:
  // The ranges of one extensions statement share its options, and the pool
  // refuses a bad setting of them once for each range: the schema shows the
  // fault once.
  void Report(SourcePos pos, const std::string& message) {
    ++errors;
    if (pos.line > 0 && !reported_.insert({pos.line, pos.column, message}).second) return;
    diagnostics_->Add(file_.display_path, pos, message);
  }

  const File& file_;
  const FilePlaces& places_;
  Diagnostics* diagnostics_;
  std::vector<PoolWarning>* warnings_;
  std::set<std::tuple<int, int, std::string>> reported_;
  // The descriptions of map fields whose default, or whose entry type, was
  // refused already.
  std::set<const tx::Message*> refused_defaults_;
  std::set<const tx::Message*> refused_entries_;
};

// Every message and enum type of the files by full name.
struct TypeIndex {
  std::map<std::string, const Message*> messages;
  std::map<std::string, const Enum*> enums;

  void AddMessage(const Message& message) {
    messages[message.full_name] = &message;
    for (const auto& nested : message.nested) AddMessage(*nested);
    for (const auto& enumeration : message.enums) enums[enumeration->full_name] = enumeration.get();
  }
  explicit TypeIndex(const std::vector<File*>& files) {
    for (const File* file : files) {
      for (const auto& message : file->messages) AddMessage(*message);
      for (const auto& enumeration : file->enums) enums[enumeration->full_name] = enumeration.get();
    }
  }
};

// A numeric default as the pool read it, in the description's text: the
// pool reads literals the front end leaves as written ("infinity", an
// integer beyond 64 bits for a double).
void AdoptDefault(const tx::FieldDescriptor& built, Field* field) {
  switch (built.cpp_type()) {
    case tx::FieldDescriptor::CPPTYPE_INT32:
      field->default_text = tx::Int32ToString(built.default_value_int32());
      field->default_is_zero = built.default_value_int32() == 0;
      break;
    case tx::FieldDescriptor::CPPTYPE_INT64:
      field->default_text = tx::Int64ToString(built.default_value_int64());
      field->default_is_zero = built.default_value_int64() == 0;
      break;
    case tx::FieldDescriptor::CPPTYPE_UINT32:
      field->default_text = tx::UInt32ToString(built.default_value_uint32());
      field->default_is_zero = built.default_value_uint32() == 0;
      break;
    case tx::FieldDescriptor::CPPTYPE_UINT64:
      field->default_text = tx::UInt64ToString(built.default_value_uint64());
      field->default_is_zero = built.default_value_uint64() == 0;
      break;
    case tx::FieldDescriptor::CPPTYPE_DOUBLE: {
      const double value = built.default_value_double();
      field->default_text = tx::FormatDoubleShortest(value);
      field->default_is_zero = value == 0.0 && !std::signbit(value);
      break;
    }
    case tx::FieldDescriptor::CPPTYPE_FLOAT: {
      const float value = built.default_value_float();
      field->default_text = tx::FormatFloatShortest(value);
      field->default_is_zero = value == 0.0f && !std::signbit(value);
      break;
    }
    default:
      break;
  }
}

// Sets the field's types, its numeric default and whether it is a map, to
// what the pool built.
void Adopt(const tx::DescriptorPool& pool, const TypeIndex& types, Field* field) {
  const tx::FieldDescriptor* built = field->extendee_name.empty()
                                         ? pool.FindFieldByName(field->full_name)
                                         : pool.FindExtensionByName(field->full_name);
  if (built == nullptr) return;
  field->is_map = built->is_map();
  if (field->has_default && built->has_default_value()) AdoptDefault(*built, field);
  if (const tx::Descriptor* type = built->message_type()) {
    if (auto found = types.messages.find(type->full_name()); found != types.messages.end()) {
      field->message_type = found->second;
      field->enum_type = nullptr;
    }
  } else if (const tx::EnumDescriptor* type = built->enum_type()) {
    if (auto found = types.enums.find(type->full_name()); found != types.enums.end()) {
      field->enum_type = found->second;
      field->message_type = nullptr;
    }
  }
  if (built->is_extension()) {
    if (auto found = types.messages.find(built->containing_type()->full_name());
        found != types.messages.end()) {
      field->extendee = found->second;
    }
  }
}

void AdoptMessage(const tx::DescriptorPool& pool, const TypeIndex& types, Message* message) {
  for (Field& field : message->fields) Adopt(pool, types, &field);
  for (Field& field : message->extensions) Adopt(pool, types, &field);
  for (auto& nested : message->nested) AdoptMessage(pool, types, nested.get());
}

}  // namespace

bool PoolJudge::Judge(const std::vector<File*>& files, Diagnostics* diagnostics) {
  tx::DescriptorPool pool;
  std::vector<PoolWarning> warnings;
  // The extensions a refusal of C++ output names: the pool's warnings about
  // them are said as that refusal.
  std::set<std::string> refused_extensions;
  const auto say_warnings = [&] {
    for (const PoolWarning& warning : warnings) {
      if (refused_extensions.count(warning.element_name) != 0) continue;
      diagnostics->AddWarning(warning.file, warning.pos, warning.message);
    }
  };
  std::set<const File*> refused;
  for (const File* file : files) {
    // A file whose import was refused would only repeat that refusal.
    bool imports_built = true;
    for (const Import& import : file->imports) {
      if (refused.count(import.file) != 0) imports_built = false;
    }
    if (!imports_built) {
      refused.insert(file);
      continue;
    }
    tx::FileDescriptorTvx proto;
    // Every option goes to the pool uninterpreted, so that its interpreter
    // judges the options the descriptor schema defines as it judges custom
    // ones.
    const std::string description =
        EncodeDescription(*file, /*include_source_info=*/false, BuiltInOptions::kUninterpreted);
    if (!proto.ParseFromString(description)) {
      diagnostics->Add(file->display_path, SourcePos{},
                       "tvxgen wrote a description the runtime cannot read");
      refused.insert(file);
      continue;
    }
    const FilePlaces places(*file, proto);
    LocatingCollector collector(*file, places, diagnostics, &warnings);
    if (pool.BuildFileWithCollector(proto, &collector) == nullptr) {
      if (collector.errors == 0) {
        diagnostics->Add(file->display_path, SourcePos{}, "the runtime refuses the file");
      }
      refused.insert(file);
    }
  }
  if (!refused.empty()) {
    say_warnings();
    return false;
  }
  const TypeIndex types(files);
  for (File* file : files) {
    for (auto& message : file->messages) AdoptMessage(pool, types, message.get());
    for (Field& field : file->extensions) Adopt(pool, types, &field);
  }
  const bool starts =
      !cpp_output_ || CheckStartUpRegistration(files, pool, diagnostics, &refused_extensions);
  say_warnings();
  return starts;
}

}  // namespace tvxgen
