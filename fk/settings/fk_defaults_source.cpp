/*
 * The set's own switches are applied here; the image is not consulted.
 */
#include "fk/settings/fk_defaults_source.h"

#include "fk/settings/fk_adjust_set.h"

void fk_defaults_source::ApplyEnableFlagsAndProfile(fk_adjust_set& set) const {
  set.ApplyEnableFlags();
}
