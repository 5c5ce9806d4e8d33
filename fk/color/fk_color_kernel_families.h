// How the colour and tone kernels enter the kernel table: one adder per
// SSE2 source, called by the colour family's own SSE2 entry.
#pragma once

struct fk_kernel_suite;

void AddCameraRGBKernelsSSE2(fk_kernel_suite& suite);
void AddColorTableKernelsSSE2(fk_kernel_suite& suite);
void AddToneKernelsSSE2(fk_kernel_suite& suite);
