// SPDX-License-Identifier: MIT
// MORVANE_NONBLOCKING marks the plug-ins' run(): under RealtimeSanitizer (the rtsan build) every
// allocation, lock or blocking call made inside it, by whatever host runs it, is reported.
#pragma once

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define MORVANE_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef MORVANE_NONBLOCKING
#define MORVANE_NONBLOCKING
#endif
