// The walk of an array stream over its array, shared by ArrayInputStream
// and ArrayOutputStream. An implementation detail of those streams, not an
// interface of its own: it lives in `internal` and may change with them.
#ifndef VELTRA_TARVEX_IO_ARRAY_BLOCK_CURSOR_INTERNAL_H_
#define VELTRA_TARVEX_IO_ARRAY_BLOCK_CURSOR_INTERNAL_H_

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::internal {

// The same for reading and writing: blocks of at most `block_size` bytes
// (<= 0: the whole array) from the position on, of which the caller may
// give the unused tail back.
class ArrayBlockCursor {
 public:
  ArrayBlockCursor(int size, int block_size)
      : size_(size), block_size_(block_size > 0 ? block_size : size) {}

  // The offset and length of the next block; false once the array is used
  // up.
  bool Next(int* offset, int* length);
  // Gives back the last `count` bytes of the block Next handed out, once.
  void BackUp(int count);
  // Moves on `count` bytes; false, at the end of the array, when fewer are
  // left.
  bool Skip(int count);
  int position() const { return position_; }

 private:
  int size_;
  int block_size_;
  int position_ = 0;
  int last_returned_size_ = 0;
};

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_IO_ARRAY_BLOCK_CURSOR_INTERNAL_H_
