#pragma once

#include "ValuesArrayExecutor.h"
