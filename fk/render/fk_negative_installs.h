// What render/ gives host/ for negatives, above every folder it draws on:
// the parts a negative takes from render/, demosaic/ and noise/
// (fk/host/fk_negative_parts.h).
#pragma once

// Part of the engine's start (fk/render/fk_engine.h), before the first
// negative.
void InstallNegativeRenderParts();
