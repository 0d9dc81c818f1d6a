// PoolArena: the storage in which a descriptor pool keeps its records,
// names, lookup tables and options.
//
// Cells come from 4096-byte blocks instead of one heap allocation per
// object. Each cell also takes one tag byte, written downward from the top
// of the block's free room: the tag is the cell's kind, which says whether
// the cell holds a typed object to destroy (kinds 0 to 16) or raw bytes
// (kinds 17 to 255, (kind - 16) * 8 bytes). Leftover room of partly used
// blocks is reused through six size classes. Allocations are counted and
// remembered in order so that a failed file build can destroy exactly the
// cells it created (RollbackTo). Nothing is freed one by one otherwise.
#ifndef VELTRA_TARVEX_POOL_ARENA_H_
#define VELTRA_TARVEX_POOL_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

namespace internal {
class DescriptorTestPeer;
}  // namespace internal

class PoolArena {
 public:
  static constexpr int kBlockSize = 4096;
  static constexpr int kBlockDataSize = 4080;
  static constexpr int kSizeClassCount = 6;
  static constexpr uint16_t kSizeClasses[kSizeClassCount] = {8, 16, 24, 32, 48, 72};

  // Typed cell kinds; kinds from kFirstRawKind on are raw cells.
  static constexpr uint8_t kHeapBlockKind = 0;
  static constexpr uint8_t kStringKind = 1;  // 2 to 5: arrays of that many strings
  static constexpr uint8_t kFileTablesKind = 6;
  static constexpr uint8_t kLastTypedKind = 16;
  static constexpr uint8_t kFirstRawKind = 17;
  // The largest raw cell: kind 255.
  static constexpr size_t kMaxRawCellSize = (255 - 16) * 8;

  // How a typed kind is destroyed: its cell size (a multiple of 8) and the
  // function that ends the object's life.
  struct TypedCellType {
    uint32_t size;
    void (*destroy)(void* object);
  };

  PoolArena() = default;
  PoolArena(const PoolArena&) = delete;
  PoolArena& operator=(const PoolArena&) = delete;
  // Destroys every typed cell and frees every block.
  ~PoolArena();

  // A cell of `size` bytes (rounded up to 8) tagged `kind`. The caller
  // constructs the object of a typed kind in it.
  void* Allocate(size_t size, uint8_t kind);

  int32_t num_allocations() const { return num_allocations_; }

  // Destroys, newest first, every cell allocated after the first
  // `allocation_count` ones still remembered, then frees the blocks left
  // empty and re-files the others.
  void RollbackTo(int32_t allocation_count);
  // Forgets the allocation order: what exists stays for good.
  void ClearRollbackInfo();

  // The destruction of typed kinds 7 to 16, recorded by the first creation
  // of an object of that kind.
  static void RegisterTypedCellType(uint8_t kind, TypedCellType type);

 private:
  friend class internal::DescriptorTestPeer;

  struct Block {
    uint16_t start;
    uint16_t end;
    uint16_t capacity;
    Block* next;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
    int room() const { return end - start; }
  };
  static_assert(sizeof(Block) == kBlockSize - kBlockDataSize);

  struct RollbackRecord {
    Block* block;
    int32_t count;
  };

  static Block* NewBlock();
  static size_t CellSize(uint8_t kind);
  static void DestroyNewestCell(Block* block);
  static void DestroyAllCells(Block* block);
  // Files a block that is not in use any more as current_, or in the list
  // that its free room allows.
  void Refile(Block* block);
  static void PushBlock(Block** list, Block* block);

  Block* current_ = nullptr;
  Block* small_size_blocks_[kSizeClassCount] = {};
  Block* full_blocks_ = nullptr;
  int32_t num_allocations_ = 0;
  std::vector<RollbackRecord> rollback_info_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_POOL_ARENA_H_
