// SPDX-License-Identifier: Apache-2.0
// The ground floor reaching into another platform layer: check-layering must name it.
#include "platform/base/clock.h"
#include "platform/system/paths.h"
