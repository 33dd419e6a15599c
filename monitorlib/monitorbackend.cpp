#include "monitorbackend.h"

MonitorBackend::~MonitorBackend() = default;
