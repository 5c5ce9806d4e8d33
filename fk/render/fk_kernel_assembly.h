// Assembling the kernel table from every family of kernels. It sits above
// all the folders whose families write into the table; the live table
// (`gFkKernels`, fk/pipe/fk_kernel_suite.h) holds what this installs: the
// portable forms from load time on, the SSE2 forms after start-up.
#pragma once

struct fk_kernel_suite;

// The portable forms, and the table with every SSE2 form that exists in
// place of its portable form (the portable table where this build has
// none). Tests run both side by side.
const fk_kernel_suite& PortableKernelSuite();
const fk_kernel_suite& SSE2KernelSuite();

// Engine start-up, before any render: installs the fast area copies in the
// DNG layer's table and, with `allowSSE2` on a processor that has SSE2,
// the SSE2 forms. Later calls do nothing.
void InitKernelSuite(bool allowSSE2);
// Engine shut-down: nothing to undo.
void TerminateKernelSuite();
// Puts both tables back as at load time and forgets the first call.
void ResetKernelSuiteForTesting();

// Named by fk/CMakeLists.txt, so that every program linking the engine
// carries this file, and with it the table's load-time forms, though
// nothing below calls in.
extern "C" void fk_kernel_assembly_link_anchor();
