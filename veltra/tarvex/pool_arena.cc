// The pool arena's block management, cell destruction and rollback.
#include "veltra/tarvex/pool_arena.h"

#include <new>
#include <string>
#include <utility>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// Adds 7 and clears the low three bits: 13 becomes 16, while 16 stays 16.
constexpr size_t RoundUpTo8(size_t size) { return (size + 7) & ~size_t{7}; }

// The record of a kind-0 cell: a heap block that the arena owns.
struct HeapBlockRecord {
  void* address;
  uint32_t size;
};

template <int kCount>
void DestroyStrings(void* object) {
  auto* strings = static_cast<std::string*>(object);
  for (int i = 0; i < kCount; ++i) strings[i].~basic_string();
}

// Frees only the block the record points to; the record itself lies in an arena block and goes
// with it.
void FreeHeapBlock(void* object) { ::operator delete(static_cast<HeapBlockRecord*>(object)->address); }

// Kinds 0 to 5 are known here; 6 to 16 are recorded by their first creation.
PoolArena::TypedCellType typed_cell_types[PoolArena::kLastTypedKind + 1] = {
    {static_cast<uint32_t>(RoundUpTo8(sizeof(HeapBlockRecord))), &FreeHeapBlock},
    {static_cast<uint32_t>(RoundUpTo8(sizeof(std::string))), &DestroyStrings<1>},
    {static_cast<uint32_t>(RoundUpTo8(2 * sizeof(std::string))), &DestroyStrings<2>},
    {static_cast<uint32_t>(RoundUpTo8(3 * sizeof(std::string))), &DestroyStrings<3>},
    {static_cast<uint32_t>(RoundUpTo8(4 * sizeof(std::string))), &DestroyStrings<4>},
    {static_cast<uint32_t>(RoundUpTo8(5 * sizeof(std::string))), &DestroyStrings<5>},
};

}  // namespace

void PoolArena::RegisterTypedCellType(uint8_t kind, TypedCellType type) {
  // Kinds 0 to 5 have fixed entries that must not be replaced, as existing cells are destroyed
  // through this table.
  TVX_CHECK(kind > 5 && kind <= kLastTypedKind);
  // Must match the rounding in Allocate, since destruction steps back by this size to find the
  // cell's start.
  type.size = static_cast<uint32_t>(RoundUpTo8(type.size));
  typed_cell_types[kind] = type;
}

PoolArena::Block* PoolArena::NewBlock() {
  auto* block = static_cast<Block*>(::operator new(kBlockSize));
  block->start = 0;
  block->end = kBlockDataSize;
  block->capacity = kBlockDataSize;
  block->next = nullptr;
  return block;
}

size_t PoolArena::CellSize(uint8_t kind) {
  // A raw kind encodes its own size in units of eight bytes: kind 19 means 24 bytes. Raw cells
  // need no destructor.
  if (kind >= kFirstRawKind) return static_cast<size_t>(kind - 16) * 8;
  return typed_cell_types[kind].size;
}

void PoolArena::PushBlock(Block** list, Block* block) {
  block->next = *list;
  *list = block;
}

void PoolArena::Refile(Block* block) {
  if (current_ == nullptr) {
    current_ = block;
    return;
  }
  // Keeps the roomier of the two blocks as current_ and files the other.
  if (block->room() > current_->room()) std::swap(block, current_);
  for (int i = kSizeClassCount - 1; i >= 0; --i) {
    // Strictly less, because a cell also needs one byte for its kind: a block with exactly the
    // class size left cannot serve that class.
    if (kSizeClasses[i] < block->room()) {
      PushBlock(&small_size_blocks_[i], block);
      return;
    }
  }
  PushBlock(&full_blocks_, block);
}

void* PoolArena::Allocate(size_t size, uint8_t kind) {
  const size_t rounded = RoundUpTo8(size);
  // Callers ask for at most a raw cell of the largest kind or a typed object.
  TVX_CHECK_LT(rounded, static_cast<size_t>(kBlockDataSize));

  Block* block = nullptr;
  Block* to_refile = nullptr;
  // Classes are tried in ascending array order, so leftover space in partly filled blocks is used
  // before current_.
  for (int i = 0; i < kSizeClassCount; ++i) {
    if (small_size_blocks_[i] != nullptr && kSizeClasses[i] >= rounded) {
      block = small_size_blocks_[i];
      small_size_blocks_[i] = block->next;
      block->next = nullptr;
      to_refile = block;
      break;
    }
  }
  if (block == nullptr) {
    if (current_ != nullptr && static_cast<size_t>(current_->room()) >= rounded + 1) {
      block = current_;
    } else {
      to_refile = current_;
      current_ = block = NewBlock();
    }
  }

  ++num_allocations_;
  // Consecutive allocations from one block share a record: three cells in A, then one in B, give
  // {A, 3}, {B, 1}.
  if (!rollback_info_.empty() && rollback_info_.back().block == block) {
    ++rollback_info_.back().count;
  } else {
    rollback_info_.push_back({block, 1});
  }

  // Cells grow up from the start of the data and kind bytes grow down from its end, so the byte at
  // `end` belongs to the newest cell.
  void* cell = block->data() + block->start;
  block->start = static_cast<uint16_t>(block->start + rounded);
  --block->end;
  block->data()[block->end] = kind;

  // Done after the cell is taken, because the list is chosen by the room that remains.
  if (to_refile != nullptr) Refile(to_refile);
  return cell;
}

void PoolArena::DestroyNewestCell(Block* block) {
  const uint8_t kind = block->data()[block->end];
  ++block->end;
  // Works only from the newest cell backwards: each size comes from the kind byte just read, and
  // `start` must equal that cell's end.
  block->start = static_cast<uint16_t>(block->start - CellSize(kind));
  if (kind <= kLastTypedKind) typed_cell_types[kind].destroy(block->data() + block->start);
}

void PoolArena::DestroyAllCells(Block* block) {
  while (block->end < block->capacity) DestroyNewestCell(block);
}

PoolArena::~PoolArena() {
  auto destroy_list = [](Block* block) {
    while (block != nullptr) {
      Block* next = block->next;
      DestroyAllCells(block);
      ::operator delete(block);
      block = next;
    }
  };
  if (current_ != nullptr) {
    DestroyAllCells(current_);
    ::operator delete(current_);
  }
  destroy_list(full_blocks_);
  for (Block* list : small_size_blocks_) destroy_list(list);
}

void PoolArena::RollbackTo(int32_t allocation_count) {
  // Undoes allocations newest first across blocks. With {A, 3}, {B, 1} and a target of 2, B's cell
  // goes first, then A's third.
  while (num_allocations_ > allocation_count && !rollback_info_.empty()) {
    RollbackRecord& record = rollback_info_.back();
    DestroyNewestCell(record.block);
    if (--record.count == 0) rollback_info_.pop_back();
    --num_allocations_;
  }

  // Rollback changes how much room blocks have, so all are gathered before being refiled; Refile
  // overwrites `next` and would break a list still being walked.
  std::vector<Block*> blocks;
  if (current_ != nullptr) blocks.push_back(current_);
  auto collect = [&blocks](Block* list) {
    for (; list != nullptr; list = list->next) blocks.push_back(list);
  };
  collect(full_blocks_);
  for (Block* list : small_size_blocks_) collect(list);
  current_ = nullptr;
  full_blocks_ = nullptr;
  for (Block*& list : small_size_blocks_) list = nullptr;
  for (Block* block : blocks) {
    block->next = nullptr;
    if (block->start == 0) {
      ::operator delete(block);
    } else {
      Refile(block);
    }
  }
}

// Makes the allocations so far permanent until destruction: RollbackTo finds no records for them.
// Swapping with an empty vector also releases the storage, which clear() would keep.
void PoolArena::ClearRollbackInfo() { std::vector<RollbackRecord>().swap(rollback_info_); }

}  // namespace veltra::tarvex
