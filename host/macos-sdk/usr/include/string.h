// SPDX-License-Identifier: MIT
// Stand-in SDK: <string.h>, the declarations the plug-in interfaces' headers ask for.
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void* memset(void*, int, size_t);
void* memcpy(void*, const void*, size_t);
int memcmp(const void*, const void*, size_t);
#ifdef __cplusplus
}
#endif
