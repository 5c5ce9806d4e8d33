// The older name of the mask render context, kept for the stages that
// take it.
#pragma once

#include "fk/local/masks/fk_mask_render_context.h"

using fk_mask_set = fk_mask_render_context;
