// SPDX-License-Identifier: GPL-3.0-or-later
#include "frameline.h"

FrameLine::~FrameLine() = default;
