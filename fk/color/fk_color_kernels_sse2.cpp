// The colour family's SSE2 entry: every SSE2 colour and tone kernel.
#include "fk/color/fk_color_kernel_families.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

void AddColorKernelsSSE2(fk_kernel_suite& suite) {
  AddCameraRGBKernelsSSE2(suite);
  AddColorTableKernelsSSE2(suite);
  AddToneKernelsSSE2(suite);
}
