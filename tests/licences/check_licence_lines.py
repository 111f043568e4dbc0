#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that every source file of the project, and every header an install puts in place,
starts with the project's SPDX licence line, so that a file copied out of the tree still says
under which licence it may be used.

  check_licence_lines.py SOURCE_DIR [--installed PREFIX]

A source file is one the project writes by hand in a language with comments: C++ (and the
stand-in system headers, which have no extension), CMake, Python, shell and other scripts that
start with "#!", JavaScript and TypeScript, SuperCollider, CSS and HTML. The line must be the
first, or the second after a "#!" or "<!doctype" line. Build trees, fuzz inputs, deliberate
faults and dependencies fetched for the tests are not sources.
"""
import os
import sys

IDENTIFIER = "SPDX-License-Identifier: MIT"
COMMENTED = ('.cpp', '.h', '.h.in', '.py', '.sh', '.cmake', '.cmake.in', '.js', '.mjs', '.ts', '.sc',
             '.css', '.html')
SKIPPED_DIRS = {'.git', 'node_modules', '__pycache__'}
# Inputs and patches kept in the tree that are data, not sources.
SKIPPED_PATHS = ('tests/fuzz/corpus', 'tests/fuzz/regressions', 'tools/mutations')


def is_source(relative, path):
    name = os.path.basename(relative)
    if name == 'CMakeLists.txt' or name.endswith(COMMENTED):
        return True
    if relative.startswith('host/macos-sdk/usr/include/') and name != 'README':
        return True
    if '.' not in name:
        with open(path, 'rb') as file:
            return file.read(2) == b'#!'
    return False


def has_licence_line(path):
    with open(path, encoding='utf-8', errors='replace') as file:
        lines = [file.readline() for _ in range(2)]
    first = lines[0]
    if first.startswith('#!') or first.lower().startswith('<!doctype'):
        return IDENTIFIER in lines[1]
    return IDENTIFIER in first


def source_files(root):
    for directory, subdirs, names in os.walk(root):
        relative_dir = os.path.relpath(directory, root)
        # Build trees (a CMake cache, or the presets' build/ folder) hold generated files.
        subdirs[:] = sorted(d for d in subdirs
                            if d not in SKIPPED_DIRS and not (relative_dir == '.' and d == 'build')
                            and not os.path.exists(os.path.join(directory, d, 'CMakeCache.txt'))
                            and not os.path.normpath(os.path.join(relative_dir, d)).startswith(SKIPPED_PATHS))
        for name in sorted(names):
            relative = os.path.normpath(os.path.join(relative_dir, name))
            path = os.path.join(directory, name)
            if os.path.isfile(path) and is_source(relative, path):
                yield relative, path


def main(argv):
    root = argv[1]
    installed = argv[argv.index('--installed') + 1] if '--installed' in argv else None
    with open(os.path.join(root, 'LICENSE'), encoding='utf-8') as file:
        if not file.readline().startswith('MIT License'):
            print('FAIL: LICENSE is not the MIT licence that the SPDX lines name')
            return 1
    missing = []
    checked = 0
    for relative, path in source_files(root):
        checked += 1
        if not has_licence_line(path):
            missing.append(relative)
    if installed:
        include = os.path.join(installed, 'include')
        for directory, _, names in os.walk(include):
            for name in sorted(names):
                path = os.path.join(directory, name)
                checked += 1
                if not has_licence_line(path):
                    missing.append('installed ' + os.path.relpath(path, installed))
    for relative in missing:
        print(f'FAIL: {relative} does not start with "{IDENTIFIER}"')
    if not checked:
        print('FAIL: no source file found under ' + root)
        return 1
    print(f'{checked} files checked, {len(missing)} without the licence line')
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
