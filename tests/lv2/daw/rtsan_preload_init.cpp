// SPDX-License-Identifier: MIT
// RealtimeSanitizer's runtime set up before anything else of the host runs: a plug-in built with
// -fsanitize=realtime and loaded by a host that was not relies on the runtime being preloaded,
// and the runtime's own early set-up (its .preinit_array entry) cannot be in a shared library.
extern "C" void __rtsan_ensure_initialized();

namespace {
[[gnu::constructor(101)]] void initialize_early() {
    __rtsan_ensure_initialized();
}
} // namespace
