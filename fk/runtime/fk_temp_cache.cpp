/*
 * Names the mutex of the cache base and defines its destructor.
 */
#include "fk/runtime/fk_temp_cache.h"

fk_temp_cache::fk_temp_cache() : fMutex("fk_temp_cache") {}

fk_temp_cache::~fk_temp_cache() = default;
