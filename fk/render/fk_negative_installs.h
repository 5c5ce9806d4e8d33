// What render/ installs into host/ at load time, above every folder it
// draws on: the negative's render caches (fk/host/fk_render_caches.h) and
// the parts a negative takes from demosaic/ and noise/
// (fk/host/fk_negative_parts.h).
#pragma once

// Named by fk/CMakeLists.txt, so that every program linking the engine
// carries these installs though nothing calls in.
extern "C" void fk_negative_installs_link_anchor();
