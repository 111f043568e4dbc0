// SPDX-License-Identifier: MIT
// morvane-render: plays the morvane~ plug-in file from the command line and writes a sound file.
//
// The plug-in is loaded and driven the way the host does it (main, creation with the argument,
// "dsp64", perform per vector, float and bang messages) through the stand-in host.
#include "argument_values.h"
#include "describe.h"
#include "options.h"
#include "render.h"
#include "usage.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace morvane_render;
    try {
        const Options o = parse_options(argc, argv);
        if (o.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (o.version) {
            print_version();
            return 0;
        }
        if (o.describe)
            return describe(o.plugin);
        return render(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "morvane-render: %s\n", e.message.c_str());
        return 2;
    }
}
