#!/usr/bin/env python3
"""Refuses an #include that runs against the module table.

Each file belongs to the module whose folder holds it (the longest folder of
cmake/modules.cmake that is a prefix of its path; tests/<folder>/ counts as
the module's own). A quoted include of another module's header is allowed
only when that module is in the including module's row. Tests may also
include the program's resource table. Where a module reaches another
through one gateway unit (GATEWAYS), only the gateway's files may include
the other module's headers; its tests may include them directly.

Inside a big module the table orders its folders (tw_folder_order): a file
includes headers of its own folder and of folders before it, never of one
after it (a back-arrow). The back-arrows not cut yet are listed by
tw_back_arrows, and one that is cut must leave that list. Tests may include
any folder of their module.

  --root DIR  checks the tree at DIR instead of this project (the check's
              own test runs it on fixture trees).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROW = re.compile(r'^tw_module\(\s*([^\s)]+)\s+([^\s)]+)((?:\s+[^\s)]+)*)\s*\)', re.M)
ORDER = re.compile(r'^tw_folder_order\(\s*([^\s)]+)((?:\s+[^\s)]+)*)\s*\)', re.M)
BACK = re.compile(r'^tw_back_arrows\(\s*([^\s)]+)((?:\s+[^\s)]+)*)\s*\)', re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.cc', '.inc')
# (module, used module): the files through which the one reaches the other.
GATEWAYS = {
    ('dng', 'xmp'): {'dng/metadata/dng_xmp_sdk.h', 'dng/metadata/dng_xmp_sdk.cpp'},
}


def walk(top):
    """os.walk over the folder `top` (nothing when there is none), raising
    where a folder below it cannot be read: os.walk itself passes over such
    a folder, and a check would pass what it never read."""
    if not os.path.isdir(top):
        return

    def fail(error):
        raise error
    yield from os.walk(top, onerror=fail)


class Table:
    def __init__(self, text):
        self.folders, self.uses = {}, {}
        for name, folder, rest in ROW.findall(text):
            self.folders[name] = folder
            self.uses[name] = set(rest.split())
        self.by_folder = {folder: name for name, folder in self.folders.items()}
        # module -> [folder, ...] bottom to top; module -> {(from, to)}
        self.order = {m: rest.split() for m, rest in ORDER.findall(text)}
        self.back = {}
        for m, rest in BACK.findall(text):
            for arrow in rest.split():
                src, _, dst = arrow.partition('>')
                self.back.setdefault(m, set()).add((src, dst))

    def owner(self, path):
        """The module whose folder is the longest prefix of path, or None."""
        best = ''
        for folder in self.by_folder:
            if (path == folder or path.startswith(folder + '/')) and len(folder) > len(best):
                best = folder
        return self.by_folder.get(best)

    def folder_in(self, module, path):
        """The family folder of a module's file: the first folder below the
        module's own, or '' for a file at its top."""
        rest = path[len(self.folders[module]) + 1:]
        return rest.split('/')[0] if '/' in rest else ''


def read_table(root=ROOT):
    """The module table's folders and uses, by module name."""
    with open(os.path.join(root, 'cmake', 'modules.cmake')) as f:
        table = Table(f.read())
    return table.folders, table.uses


def check(root):
    with open(os.path.join(root, 'cmake', 'modules.cmake')) as f:
        table = Table(f.read())
    bad = []
    used_back = set()
    for m, folders in table.order.items():
        if m not in table.folders:
            bad.append(f'cmake/modules.cmake: tw_folder_order names {m}, which has no row')
            continue
        # Every folder of the module has its place in the order.
        top = os.path.join(root, table.folders[m])
        if os.path.isdir(top):
            for entry in sorted(os.listdir(top)):
                nested = f'{table.folders[m]}/{entry}' in table.by_folder
                if os.path.isdir(os.path.join(top, entry)) and entry not in folders \
                        and not nested:
                    bad.append(f'{table.folders[m]}/{entry}: a folder of {m} that its '
                               f'tw_folder_order does not place')
    for m, arrows in table.back.items():
        rank = {f: i for i, f in enumerate(table.order.get(m, []))}
        for src, dst in sorted(arrows):
            if src not in rank or dst not in rank or rank[src] >= rank[dst]:
                bad.append(f'cmake/modules.cmake: tw_back_arrows({m} {src}>{dst}) is '
                           f'no back-arrow of its tw_folder_order')
    tops = sorted(set(f.split('/')[0] for f in table.folders.values())) + ['tests']
    for top in tops:
        for dirpath, _, files in walk(os.path.join(root, top)):
            for fn in sorted(files):
                if not fn.endswith(SOURCE_EXT):
                    continue
                full = os.path.join(dirpath, fn)
                rel = os.path.relpath(full, root).replace(os.sep, '/')
                test = rel.startswith('tests/')
                home = rel[len('tests/'):] if test else rel
                mod = table.owner(home)
                if mod is None:
                    continue
                allowed = table.uses[mod] | {mod}
                if test:
                    # Tests may also read the program's compiled-in data.
                    allowed = allowed | {'resources'}
                with open(full, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for mt in INCLUDE.finditer(text):
                    target = table.owner(mt.group(1))
                    if target is None:
                        continue
                    line = text.count('\n', 0, mt.start()) + 1
                    if target not in allowed:
                        bad.append(f'{rel}:{line}: {mod} includes "{mt.group(1)}" '
                                   f'of {target}, which its row does not list')
                    gateway = GATEWAYS.get((mod, target))
                    if gateway and not test and rel not in gateway:
                        bad.append(f'{rel}:{line}: {mod} includes "{mt.group(1)}" '
                                   f'of {target} outside its gateway '
                                   f'({", ".join(sorted(gateway))})')
                    if target != mod or test or mod not in table.order:
                        continue
                    order = table.order[mod]
                    src = table.folder_in(mod, rel)
                    dst = table.folder_in(mod, mt.group(1))
                    if src == dst or src not in order or dst not in order:
                        continue
                    if order.index(dst) > order.index(src):
                        if (src, dst) in table.back.get(mod, set()):
                            used_back.add((mod, src, dst))
                        else:
                            bad.append(f'{rel}:{line}: {src}/ includes "{mt.group(1)}" '
                                       f'of {dst}/, which comes after it in '
                                       f'tw_folder_order({mod} ...)')
    for m, arrows in table.back.items():
        for src, dst in sorted(arrows):
            if (m, src, dst) not in used_back and m in table.order:
                bad.append(f'cmake/modules.cmake: the back-arrow {src}>{dst} of {m} is '
                           f'cut; take it out of tw_back_arrows')
    return bad


def main(argv):
    root = ROOT
    if argv[:1] == ['--root'] and len(argv) == 2:
        root = argv[1]
    elif argv:
        print(__doc__, file=sys.stderr)
        return 2
    return verdict('check_includes', 'include(s)', lambda: check(root))


def verdict(name, faults, run):
    """The exit code of a check against the module table: 0 when `run`
    finds nothing, 1 when it lists faults (printed), 2 when it could not
    read what it checks."""
    try:
        bad = run()
    except (OSError, RuntimeError) as e:
        print(f'{name}: {e}', file=sys.stderr)
        return 2
    for b in bad:
        print(b, file=sys.stderr)
    if bad:
        print(f'{len(bad)} {faults} against cmake/modules.cmake', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
