// SPDX-License-Identifier: MIT
// MaxAudio.dll of the stand-in host has no code of its own: its exports (MaxAudio_standin.def)
// forward to MaxAPI.dll.
