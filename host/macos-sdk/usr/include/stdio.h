// SPDX-License-Identifier: MIT
/* Stand-in SDK: <stdio.h>, as far as Pd's m_pd.h uses it (FILE, for two declarations). */
#pragma once
typedef struct __sFILE FILE;
