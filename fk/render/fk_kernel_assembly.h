// Assembling the kernel table from every family of kernels. It sits above
// all the folders whose families write into the table; the live table
// (`gFkKernels`, fk/pipe/fk_kernel_suite.h) holds what the engine's start
// installs through InitKernelSuite.
#pragma once

struct fk_kernel_suite;

// The portable forms, and the table with every SSE2 form that exists in
// place of its portable form (the portable table where this build has
// none). Tests run both side by side.
const fk_kernel_suite& PortableKernelSuite();
const fk_kernel_suite& SSE2KernelSuite();

// Part of the engine's start (fk/render/fk_engine.h), before any render:
// installs the fast area copies in the DNG layer's table and fills the
// live table, with the SSE2 forms when `allowSSE2` and the processor has
// SSE2, else the portable ones. Later calls do nothing.
void InitKernelSuite(bool allowSSE2);
// Engine shut-down: nothing to undo.
void TerminateKernelSuite();
// Puts both tables back as before the start and forgets the first call.
void ResetKernelSuiteForTesting();
