// What the processor offers, read once at start-up by the code that picks
// faster kernels.
#pragma once

namespace platform {

// True when the processor executes SSE2 instructions.
bool ProcessorHasSSE2();

// Tests force the answer (0 false, 1 true) or return to the real one (-1),
// so that both kernel paths can be checked on one machine.
void SetProcessorHasSSE2ForTesting(int answer);

}  // namespace platform
