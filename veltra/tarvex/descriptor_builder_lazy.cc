// Lookups a build makes for its option interpreter on types that a lazily
// building pool left open, done through the build's own unlocked paths: the
// build holds its pool's lock, so the pool's public lookups and the lazy
// steps (which take that lock) must not run on this thread until it ends.
#include <mutex>
#include <vector>

#include "veltra/tarvex/descriptor_builder.h"

namespace veltra::tarvex {

void DescriptorBuilder::ResolveLazyFieldType(const FieldDescriptor* field) {
  internal::LazyFieldType* lazy = field->type_once_;
  if (lazy == nullptr || lazy->resolved.load(std::memory_order_acquire)) return;
  if (field->file_->pool_ != pool_) {
    (void)field->type();  // another pool: its own lock, not held here
    return;
  }
  // The same step as after the build, with this build's own lookup of the
  // full name; the file may still be this build's own.
  const FieldDescriptor::LazyLookup lookup = [](const void* context, TextPiece name) {
    auto* builder = static_cast<DescriptorBuilder*>(const_cast<void*>(context));
    if (name.size() > 0 && name[0] == '.') name = TextPiece(name.data() + 1, name.size() - 1);
    return builder->FindSymbolInPoolChain(builder->pool_, name.ToString(), /*build_it=*/true);
  };
  std::call_once(lazy->once, [&] { FieldDescriptor::ResolveType(field, lookup, this); });
  lazy->resolved.store(true, std::memory_order_release);
}

void DescriptorBuilder::ResolveLazyTypesReachableFrom(const Descriptor* type) {
  if (!pool_->lazily_build_dependencies_) return;
  // A worklist, not recursion: a chain of message types can be long.
  std::vector<const Descriptor*> pending;
  if (type != nullptr) pending.push_back(type);
  while (!pending.empty()) {
    const Descriptor* current = pending.back();
    pending.pop_back();
    // Types of other pools never reach back into this one.
    if (current->file()->pool() != pool_ || !lazy_types_resolved_.insert(current).second) {
      continue;
    }
    for (int i = 0; i < current->field_count(); ++i) {
      const FieldDescriptor* field = current->field(i);
      ResolveLazyFieldType(field);
      if (field->message_type() != nullptr) pending.push_back(field->message_type());
    }
  }
}

const FieldDescriptor* DescriptorBuilder::FindExtensionByNumberAnywhere(const Descriptor* extendee,
                                                                        int number) {
  if (extendee->extension_range_count() == 0) return nullptr;
  const FieldDescriptor* field = tables_->FindExtension(extendee, number);
  if (field == nullptr && pool_->underlay_ != nullptr) {
    field = pool_->underlay_->FindExtensionByNumber(extendee, number);
  }
  if (field == nullptr && pool_->TryLoadExtensionFromFallback(extendee, number)) {
    field = tables_->FindExtension(extendee, number);
  }
  if (field != nullptr) ResolveLazyFieldType(field);
  return field;
}

const FieldDescriptor* DescriptorBuilder::UnderlayExtensionByNumber(const Descriptor* extendee,
                                                                    int number) {
  // A type of this pool has no extensions in the underlays.
  if (pool_->underlay_ == nullptr || extendee->file()->pool() == pool_) return nullptr;
  return pool_->underlay_->FindExtensionByNumber(extendee, number);
}

}  // namespace veltra::tarvex
