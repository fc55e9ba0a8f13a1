// A header of maintenance's that lets the core through the client's door.
#pragma once

#include "maintenance/limits.h"
#include "dictionary/text_format.h"
