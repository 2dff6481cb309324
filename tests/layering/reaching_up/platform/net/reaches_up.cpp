// SPDX-License-Identifier: Apache-2.0
// A platform file that reaches up into common/: check-layering must name it.
#include <string>

#include "common/names.h"
#include "platform/net/stream.h"
