// Applying a negative's opcode list by batches: consecutive opcodes that
// can run tile by tile share one render pipe, so a batch reads and writes
// the image once on the worker threads; any other opcode applies itself
// to the whole image in between. The engine's host applies every opcode
// list this way.
#pragma once

#include <memory>

class dng_host;
class dng_image;
class dng_negative;
class dng_opcode_sequence;

// Applies every opcode of `list` in order. `image` may end up holding a
// new image (a filter opcode in a batch, or an opcode applied directly).
void RunOpcodeListInPipes(dng_host& host, dng_opcode_sequence& list,
                          dng_negative& negative,
                          std::unique_ptr<dng_image>& image);
