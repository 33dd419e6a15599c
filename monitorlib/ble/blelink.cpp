// SPDX-License-Identifier: GPL-3.0-or-later
#include "blelink.h"

BleLink::~BleLink() = default;
