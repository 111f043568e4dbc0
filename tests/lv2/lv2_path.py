# SPDX-License-Identifier: MIT
"""The LV2_PATH of a test that starts an LV2 host: a scratch folder of links to the build's
bundle, to LV2's own vocabularies from the system's LV2 folder (its bundles whose manifest
declares no plug-in: lv2-dev's core.lv2, atom.lv2, midi.lv2, ...), and to
whatever other bundle the test names. The host then sees no other plug-in: not an installed
package's morvane.lv2 in the system's folder (whose plug-ins lilv would take in place of the
build's where their version is higher, and otherwise warns of as duplicates), nor a user's
~/.lv2, which an LV2_PATH that is set leaves out."""
import os
import re
import shutil

PLUGIN = re.compile(r"\blv2:Plugin\b|<http://lv2plug\.in/ns/lv2core#Plugin>")


def vocabularies(system_dir):
    """The bundles of system_dir whose manifest declares no plug-in (data alone)."""
    found = []
    for name in sorted(os.listdir(system_dir)):
        try:
            with open(os.path.join(system_dir, name, "manifest.ttl"), errors="replace") as f:
                manifest = f.read()
        except OSError:
            continue
        if not PLUGIN.search(manifest):
            found.append(os.path.join(system_dir, name))
    return found


def make_lv2_path(folder, bundles, system_dir):
    """Makes folder anew with a link to each of bundles and to each of system_dir's vocabularies;
    returns it, to be the whole of LV2_PATH."""
    if os.path.lexists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for bundle in list(bundles) + vocabularies(system_dir):
        bundle = os.path.abspath(bundle)
        link = os.path.join(folder, os.path.basename(os.path.normpath(bundle)))
        if os.path.lexists(link):
            raise RuntimeError(f"two bundles for {folder} named {os.path.basename(link)}: "
                               f"{os.readlink(link)} and {bundle}")
        os.symlink(bundle, link)
    return folder
