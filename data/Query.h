// Queries live with the other data sets.
#pragma once

#include "data/DataSet.h"
