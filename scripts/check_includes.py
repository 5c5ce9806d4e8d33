#!/usr/bin/env python3
"""Refuses an #include that runs against the module table.

Each file belongs to the module whose folder holds it (the longest folder of
cmake/modules.cmake that is a prefix of its path; tests/<folder>/ counts as
the module's own). A quoted include of another module's header is allowed
only when that module is in the including module's row. Tests may also
include the program's resource table. Where a module reaches another
through one gateway unit (GATEWAYS), only the gateway's files may include
the other module's headers; its tests may include them directly.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROW = re.compile(r'^tw_module\(\s*(\S+)\s+(\S+)((?:\s+[^\s)]+)*)\s*\)', re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.cc', '.inc')
# (module, used module): the files through which the one reaches the other.
GATEWAYS = {
    ('dng', 'xmp'): {'dng/metadata/dng_xmp_sdk.h', 'dng/metadata/dng_xmp_sdk.cpp'},
}


def read_table():
    with open(os.path.join(ROOT, 'cmake', 'modules.cmake')) as f:
        text = f.read()
    folders, uses = {}, {}
    for name, folder, rest in ROW.findall(text):
        folders[name] = folder
        uses[name] = set(rest.split())
    return folders, uses


def owner(path, by_folder):
    """The module whose folder is the longest prefix of path, or None."""
    best = ''
    for folder in by_folder:
        if (path == folder or path.startswith(folder + '/')) and len(folder) > len(best):
            best = folder
    return by_folder.get(best)


def main():
    folders, uses = read_table()
    by_folder = {folder: name for name, folder in folders.items()}
    bad = []
    for top in sorted(set(f.split('/')[0] for f in folders.values())) + ['tests']:
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for fn in files:
                if not fn.endswith(SOURCE_EXT):
                    continue
                full = os.path.join(dirpath, fn)
                rel = os.path.relpath(full, ROOT).replace(os.sep, '/')
                home = rel[len('tests/'):] if rel.startswith('tests/') else rel
                mod = owner(home, by_folder)
                if mod is None:
                    continue
                allowed = uses[mod] | {mod}
                if rel.startswith('tests/'):
                    # Tests may also read the program's compiled-in data.
                    allowed = allowed | {'resources'}
                with open(full, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = owner(m.group(1), by_folder)
                    if target is None:
                        continue
                    line = text.count('\n', 0, m.start()) + 1
                    if target not in allowed:
                        bad.append(f'{rel}:{line}: {mod} includes "{m.group(1)}" '
                                   f'of {target}, which its row does not list')
                    gateway = GATEWAYS.get((mod, target))
                    if gateway and not rel.startswith('tests/') and rel not in gateway:
                        bad.append(f'{rel}:{line}: {mod} includes "{m.group(1)}" '
                                   f'of {target} outside its gateway '
                                   f'({", ".join(sorted(gateway))})')
    for b in bad:
        print(b, file=sys.stderr)
    if bad:
        print(f'{len(bad)} include(s) against cmake/modules.cmake', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
