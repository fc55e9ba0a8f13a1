// A header of maintenance's in its own types only.
#pragma once

#include "kortab.h"
