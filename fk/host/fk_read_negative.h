// Reading a file into an engine negative: the engine's single entry point
// for opening an image. It parses the file, makes the negative, brings in
// its settings (file, sidecar, settings database), camera and noise
// profiles, and builds the stage images with their reduced levels. Only
// DNG files are read; other raw files are refused in words.
#pragma once

#include <memory>

class dng_info;
class dng_stream;
class fk_host;
class fk_negative;

// Never null; every failure is a dng_exception. Cancellation and lack of
// memory pass as thrown, any other parse failure is bad format (100006), a
// raw file this engine does not read is 200022.
std::unique_ptr<fk_negative> ReadNegative(fk_host& host, dng_stream& stream);

// Engine error 200022, "File appears to be an unsupported raw format".
[[noreturn]] void ThrowUnsupportedRawFormat();

// Keeps the file's maker note as the negative's DNG private data, for a
// host that will write a DNG and a negative that has none yet.
void BuildDNGPrivateData(const dng_info& info, fk_host& host,
                         dng_stream& stream, fk_negative& negative);
