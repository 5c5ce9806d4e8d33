// Memory of the image pane's renders, kept for the next render. Every
// render of a view asks for the same blocks again (the pipe's tile buffers
// and scratch for each worker thread, tens of megabytes); fresh ones cost
// a page fault for every page, which was most of an edit's redraw. Freed
// blocks go back to the pool up to a limit and are handed out again for a
// request of the same size or a little smaller. Blocks may outlive the
// pool; they are then freed. Any thread may take and free blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"

namespace Project {

class RenderBlockPool : public dng_memory_allocator {
 public:
  explicit RenderBlockPool(size_t keepBytes);
  ~RenderBlockPool() override;

  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override;

  // Bytes kept for reuse, and blocks handed out again, for tests.
  [[nodiscard]] size_t KeptBytes() const;
  [[nodiscard]] uint64_t Reuses() const;
  // Frees what is kept.
  void Release();
  // Tests fill each block handed out again with this byte (-1: a block
  // keeps what it held), so that a render reading memory it did not write
  // changes its picture.
  void SetReuseFill(int32_t byte);

 private:
  struct Store;
  class Block;
  std::shared_ptr<Store> fStore;
};

// The pool the image panes share.
RenderBlockPool& ImagePaneBlocks();

}  // namespace Project
