// SPDX-License-Identifier: MIT
#include "MinSweepActivation.h"

#include <lv2/atom/atom.h>

#include <cstddef>
#include <cstdlib>

namespace {

// The state's property: the random Min_Sweep of an instance whose port asks for one.
constexpr const char* Drawn_Key = "urn:morvane:state:drawn-min-sweep";

// A random 8..16, as the object draws it for the argument 0 (the C library's rand(): no
// device, no exception, nothing the library would have to carry besides).
std::int32_t draw_random() {
    const int span = MinSweepActivation::Random_High - MinSweepActivation::Random_Low + 1;
    return MinSweepActivation::Random_Low + static_cast<std::int32_t>(std::rand() % span);
}

} // namespace

MinSweepActivation::MinSweepActivation() : drawn_(draw_random()) {}

std::int32_t MinSweepActivation::take(float port_value) {
    pending_ = false;
    // In range first: converting a float beyond int's range (or NaN) is undefined.
    const bool integral = port_value > -1e9f && port_value < 1e9f &&
                          port_value == static_cast<float>(static_cast<std::int32_t>(port_value));
    std::int32_t asked = integral ? static_cast<std::int32_t>(port_value) : Default;
    if (asked == 0)
        asked = drawn_;
    in_use_ = asked >= 4 && asked <= 100 ? asked : Default;
    return in_use_;
}

void MinSweepActivation::map_uris(const LV2_URID_Map* map) {
    if (map == nullptr)
        return;
    key_ = map->map(map->handle, Drawn_Key);
    atom_int_ = map->map(map->handle, LV2_ATOM__Int);
}

LV2_State_Status MinSweepActivation::save(LV2_State_Store_Function store,
                                          LV2_State_Handle handle) const {
    if (key_ == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    const std::int32_t value = drawn_;
    return store(handle, key_, &value, sizeof value, atom_int_,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status MinSweepActivation::restore(LV2_State_Retrieve_Function retrieve,
                                             LV2_State_Handle handle) {
    if (key_ == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, key_, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_SUCCESS; // saved before there was a draw to keep: keep this one
    if (type != atom_int_ || size != sizeof(std::int32_t))
        return LV2_STATE_ERR_BAD_TYPE;
    std::int32_t value;
    __builtin_memcpy(&value, data, sizeof value);
    if (value < Random_Low || value > Random_High)
        return LV2_STATE_ERR_UNKNOWN; // not a value this plug-in draws: keep this one
    drawn_ = value;
    return LV2_STATE_SUCCESS;
}
