// How the kernel table is assembled: each family of kernels writes its
// portable forms, and its SSE2 forms where it has any, into a table. Only
// the table's own source calls these.
#pragma once

struct fk_kernel_suite;

void AddPipeBufferKernels(fk_kernel_suite& suite);
void AddImageStageKernels(fk_kernel_suite& suite);
void AddPlaneKernels(fk_kernel_suite& suite);
void AddMissingKernels(fk_kernel_suite& suite);

// SSE2 forms; defined only in builds with the SSE2 sources.
void AddPipeBufferKernelsSSE2(fk_kernel_suite& suite);
void AddImageStageKernelsSSE2(fk_kernel_suite& suite);
