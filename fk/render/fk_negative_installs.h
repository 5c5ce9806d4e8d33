// What render/ installs into host/ at load time, above every folder it
// draws on: the parts a negative takes from render/, demosaic/ and noise/
// (fk/host/fk_negative_parts.h).
#pragma once

// Named by fk/CMakeLists.txt, so that every program linking the engine
// carries these installs though nothing calls in.
extern "C" void fk_negative_installs_link_anchor();
