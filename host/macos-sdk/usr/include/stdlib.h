// SPDX-License-Identifier: MIT
/* Stand-in SDK: <stdlib.h>, as far as the compiler's own intrinsics headers use it. */
#pragma once
typedef __SIZE_TYPE__ size_t;
#ifdef __cplusplus
extern "C" {
#endif
void* malloc(size_t);
void free(void*);
#ifdef __cplusplus
}
#endif
