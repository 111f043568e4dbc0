// SPDX-License-Identifier: MIT
// The host's structure layouts, per target, as read from the host's published SDK, and a
// compile-time check that the declarations of max_host_api.h have exactly these layouts.
//
// Every target the project builds includes this through max_host_api.h: Linux x86-64 (and
// the Linux arm64 test build), Windows x86-64, Windows x86, macOS x86-64 and macOS arm64. A
// target without a row here does not compile: its layout has to be read first.
#pragma once

#ifdef __cplusplus

#include <cstddef>

namespace host_layout {

// Offsets, sizes and alignments in bytes, in the order of the columns of the host's own table
// of layouts (tests/host/check_host_layouts.py holds each row to it where it is at hand).
struct Layout {
    const char* target;
    std::size_t object_size, object_alignment;
    std::size_t object_magic_offset, object_inlets_offset, object_outlets_offset;
    std::size_t symbol_size, symbol_thing_offset;
    std::size_t atom_size, atom_alignment, atom_type_offset, atom_type_size;
    std::size_t atom_value_offset, atom_value_size, atom_long_size, atom_float_size;
    std::size_t signal_object_size, signal_object_alignment;
    std::size_t inlet_count_offset, inlet_count_size;
    std::size_t signal_inlets_offset;
    std::size_t disabled_offset, disabled_size;
    std::size_t connection_count_offset;
    std::size_t flags_offset;
};

// clang-format off
// Columns: object header size and alignment, its magic, inlets and outlets offsets; symbol size
// and its thing offset; atom size, alignment, type offset and size, value offset and size, the
// sizes of its integer and float values; signal-object header size and alignment, inlet count
// offset and size, signal inlets offset, disabled offset and size, connection count offset,
// flags offset.
//
// LP64: Linux, and macOS on x86-64 and arm64. Natural layout, `long` of 8 bytes.
constexpr Layout lp64 = {"LP64 (Linux, macOS x86-64 and arm64)",
    32, 8, 8, 16, 24,   16, 8,   16, 8, 0, 2, 8, 8, 8, 8,   64, 8, 32, 8, 40, 48, 8, 56, 58};
// Windows x86-64: natural layout, `long` of 4 bytes.
constexpr Layout windows_x64 = {"Windows x86-64",
    32, 8, 8, 16, 24,   16, 8,   16, 8, 0, 2, 8, 8, 8, 8,   56, 8, 32, 4, 40, 48, 4, 52, 54};
// Windows x86: every host structure packed to 2 bytes, `long` of 4 bytes.
constexpr Layout windows_x86 = {"Windows x86",
    16, 2, 4,  8, 12,    8, 4,    6, 2, 0, 2, 2, 4, 4, 4,   32, 2, 16, 4, 20, 24, 4, 28, 30};
// clang-format on

#if defined(_WIN64)
constexpr const Layout& this_target = windows_x64;
#elif defined(_WIN32)
constexpr const Layout& this_target = windows_x86;
#elif (defined(__APPLE__) || defined(__linux__)) && (defined(__x86_64__) || defined(__aarch64__))
constexpr const Layout& this_target = lp64;
#else
#error "no host layout is known for this target"
#endif

#define HOST_LAYOUT_CHECK(condition, what)                                                         \
    static_assert(condition, "the host's " what " differs from its layout on this target")

HOST_LAYOUT_CHECK(sizeof(object) == this_target.object_size, "object header size");
HOST_LAYOUT_CHECK(alignof(object) == this_target.object_alignment, "object header alignment");
HOST_LAYOUT_CHECK(offsetof(object, messages) == 0 &&
                      offsetof(object, magic) == this_target.object_magic_offset &&
                      offsetof(object, inlets) == this_target.object_inlets_offset &&
                      offsetof(object, outlets) == this_target.object_outlets_offset,
                  "object header's words");
HOST_LAYOUT_CHECK(sizeof(symbol) == this_target.symbol_size, "symbol size");
HOST_LAYOUT_CHECK(offsetof(symbol, s_name) == 0 &&
                      offsetof(symbol, s_thing) == this_target.symbol_thing_offset,
                  "symbol's fields");
HOST_LAYOUT_CHECK(sizeof(atom) == this_target.atom_size, "atom size");
HOST_LAYOUT_CHECK(alignof(atom) == this_target.atom_alignment, "atom alignment");
HOST_LAYOUT_CHECK(offsetof(atom, a_type) == this_target.atom_type_offset &&
                      sizeof(atom::a_type) == this_target.atom_type_size,
                  "atom type code");
HOST_LAYOUT_CHECK(offsetof(atom, a_w) == this_target.atom_value_offset, "atom value offset");
HOST_LAYOUT_CHECK(sizeof(atom::a_w) == this_target.atom_value_size, "atom value size");
HOST_LAYOUT_CHECK(sizeof(static_cast<atom*>(nullptr)->a_w.w_long) == this_target.atom_long_size,
                  "atom integer value");
HOST_LAYOUT_CHECK(sizeof(static_cast<atom*>(nullptr)->a_w.w_float) == this_target.atom_float_size,
                  "atom float value");
HOST_LAYOUT_CHECK(sizeof(signal_object) == this_target.signal_object_size,
                  "signal-object header size");
HOST_LAYOUT_CHECK(alignof(signal_object) == this_target.signal_object_alignment,
                  "signal-object header alignment");
HOST_LAYOUT_CHECK(offsetof(signal_object, header) == 0, "signal-object header start");
HOST_LAYOUT_CHECK(offsetof(signal_object, inlet_count) == this_target.inlet_count_offset &&
                      sizeof(signal_object::inlet_count) == this_target.inlet_count_size,
                  "signal-object inlet count");
HOST_LAYOUT_CHECK(offsetof(signal_object, signal_inlets) == this_target.signal_inlets_offset,
                  "signal-object signal inlets");
HOST_LAYOUT_CHECK(offsetof(signal_object, disabled) == this_target.disabled_offset &&
                      sizeof(signal_object::disabled) == this_target.disabled_size,
                  "signal-object disabled field");
HOST_LAYOUT_CHECK(offsetof(signal_object, connection_count) ==
                          this_target.connection_count_offset &&
                      sizeof(signal_object::connection_count) == 2,
                  "signal-object connection count");
HOST_LAYOUT_CHECK(offsetof(signal_object, flags) == this_target.flags_offset &&
                      sizeof(signal_object::flags) == 2,
                  "signal-object flags word");

#undef HOST_LAYOUT_CHECK

} // namespace host_layout

#endif // __cplusplus
