// The platform headers, each of one concern, together.
#ifndef VORTRANE_PLATFORM_PLATFORM_H_
#define VORTRANE_PLATFORM_PLATFORM_H_

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/text.h"

#endif  // VORTRANE_PLATFORM_PLATFORM_H_
