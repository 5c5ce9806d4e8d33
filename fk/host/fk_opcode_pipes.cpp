/*
 * Walks an opcode list in order and gathers neighbouring filter and in-place opcodes as stages of
 * one pipe, which runs when an opcode without a stage comes up, when the batch is full, or at the
 * end of the list. The batch refers to the caller's image pointer, so what a flush or a direct
 * Apply leaves there is what the next batch or opcode reads.
 */
#include "fk/host/fk_opcode_pipes.h"

#include <utility>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_opcodes.h"
#include "fk/lens/fk_opcode_stages.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"

namespace {

// A pipe's source and sink take two of its stages.
constexpr uint32_t kMaxOpcodeStages = kMaxPipeStages - 2;

// The batch being built: a pipe whose first stage reads the current image.
class OpcodeBatch {
 public:
  OpcodeBatch(dng_host& host, std::unique_ptr<dng_image>& image)
      : fHost(host), fImage(image) {}

  bool IsOpen() const { return fPipe != nullptr; }
  // Add does not check this itself; the caller has to flush a full batch first.
  bool IsFull() const { return fStageCount >= kMaxOpcodeStages; }

  void Add(std::unique_ptr<fk_pipe_stage> stage, bool inPlace,
           const dng_rect_int32& modified) {
    if (!fPipe) {
      fPipe = std::make_unique<fk_pipe>();
      // The source stage is made from the image as it stands now, so the image must not be
      // replaced while a batch is open.
      fPipe->Append(std::make_unique<fk_stage_get_image>(*fImage));
    }
    fPipe->Append(std::move(stage));
    ++fStageCount;
    // A single stage that cannot work in place sends the whole batch to a separate destination.
    if (!inPlace) fInPlace = false;
    // The union is one rectangle: areas (0,0)-(10,10) and (20,20)-(30,30) give (0,0)-(30,30), so
    // the pixels between them pass through the pipe too.
    fArea = UnionRects(fArea, modified);
  }

  // Runs the pipe over the modified area into the image itself (in-place
  // opcodes only), a new image (everything modified) or a copy (so that
  // untouched parts keep their pixels), then closes it.
  void Flush() {
    if (!fPipe) return;
    // The state is taken out and reset before anything can return or throw, so the next Add starts
    // a fresh batch.
    std::unique_ptr<fk_pipe> pipe = std::move(fPipe);
    const dng_rect_int32 area = fArea;
    const bool inPlace = fInPlace;
    fStageCount = 0;
    fArea = dng_rect_int32();
    fInPlace = true;
    // Nothing modified: the image stays as it is.
    if (area.IsEmpty()) return;

    dng_image& image = *fImage;
    std::unique_ptr<dng_image> replacement;
    if (!inPlace)
      replacement = area == image.Bounds()
                        ? fHost.MakeImage(image.Bounds(), image.Planes(),
                                          image.PixelType())
                        : image.Clone();
    dng_image& destination = replacement ? *replacement : image;
    pipe->Append(std::make_unique<fk_stage_put_image>(destination, false));
    pipe->Run(fHost, area);
    // The pipe goes first because its source stage was made from the image that the next
    // assignment frees.
    pipe.reset();
    if (replacement) fImage = std::move(replacement);
  }

 private:
  dng_host& fHost;
  std::unique_ptr<dng_image>& fImage;
  std::unique_ptr<fk_pipe> fPipe;
  uint32_t fStageCount = 0;
  dng_rect_int32 fArea;
  bool fInPlace = true;
};

}  // namespace

void RunOpcodeListInPipes(dng_host& host, dng_opcode_sequence& list,
                          dng_negative& negative,
                          std::unique_ptr<dng_image>& image) {
  if (list.IsEmpty()) return;
  OpcodeBatch batch(host, image);
  for (uint32_t index = 0; index < list.Count(); ++index) {
    dng_opcode& opcode = list.OpcodeAt(index);
    // A declined opcode leaves the batch open.
    if (!opcode.ShouldApply(host, negative)) continue;

    const dng_rect_int32 bounds = image->Bounds();
    std::unique_ptr<fk_pipe_stage> stage;
    dng_rect_int32 modified;
    bool inPlace = false;
    if (auto* filter = dynamic_cast<dng_filter_opcode*>(&opcode)) {
      const uint32_t type = filter->BufferPixelTypeFor(image->PixelType());
      // Another buffer type leaves the stage null, which sends the opcode to its own Apply below.
      if (IsPipeOpcodeBufferType(type)) {
        stage = std::make_unique<fk_filter_opcode_stage>(
            *filter, negative, type, bounds, image->Planes());
        modified = IntersectRects(filter->AffectedBounds(bounds), bounds);
      }
    } else if (auto* inplace = dynamic_cast<dng_inplace_opcode*>(&opcode)) {
      const uint32_t type = inplace->BufferPixelTypeFor(image->PixelType());
      if (IsPipeOpcodeBufferType(type)) {
        stage = std::make_unique<fk_inplace_opcode_stage>(
            *inplace, negative, type, bounds, image->Planes());
        modified = IntersectRects(inplace->AffectedBounds(bounds), bounds);
        inPlace = true;
      }
    }

    // The new stage was built from the image before this flush; it still fits, because a
    // replacement has the same bounds, planes and pixel type.
    if (batch.IsOpen() && (!stage || batch.IsFull())) batch.Flush();
    if (!stage) {
      opcode.Apply(host, negative, image);
      continue;
    }
    batch.Add(std::move(stage), inPlace, modified);
  }
  batch.Flush();
}
