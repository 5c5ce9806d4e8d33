// The resources compiled into the program from this folder.
#pragma once

#include "platform/resources.h"

const platform::CResourceTable& ProgramResources();
