/*
 * Gives BleLink's destructor its single definition, with the default behaviour.
 */
#include "blelink.h"

BleLink::~BleLink() = default;
