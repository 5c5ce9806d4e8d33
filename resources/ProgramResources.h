// The resources compiled into the program from this folder.
#pragma once

#include "ormund/core/CResourceData.h"

const Ormund::CResourceTable& ProgramResources();
