#!/usr/bin/env python3
"""Refuses a link-level arrow that runs against a module's folder order.

The include check sees what a file includes; this one sees what it calls.
For every module with a folder order (tw_folder_order in
cmake/modules.cmake) it reads the module library's object files of a build
with nm: each object's defined and undefined symbols, the object named
after its source file and so placed in the module's folder of that file.
An undefined symbol that another folder's object defines is an arrow from
the one folder to the other. An arrow to a folder after its own in the
order is a back-arrow (a class declared low and defined high); the ones not
cut yet are listed by tw_link_back_arrows, and one that is cut must leave
that list, as with tw_back_arrows.

Only strong definitions count: inline functions, templates and vtables
that every user emits (weak symbols) come from headers, which the include
check judges. Symbols the sanitizers and coverage add are left out, so a
sanitized build gives the answer a Release build gives.

  --build DIR  the build tree to read (default build/test)
  --root DIR   the project (default this one; the check's own test runs
               it on fixture trees)
  --arrows     print every back-arrow found with one symbol that makes it
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

ROOT = check_includes.ROOT
LINK_BACK = re.compile(r'^tw_link_back_arrows\(\s*([^\s)]+)((?:\s+[^\s)]+)*)\s*\)', re.M)
# nm's letters for a definition another object can bind to, and for a
# weak one (emitted by every user: inline code, templates, vtables).
STRONG = set('TDBRGSCui')
WEAK = set('WV')
# Symbols the instrumentation makes (address and undefined-behaviour
# sanitizers, fuzzer coverage): they differ between builds of one source.
INSTRUMENTED = re.compile(r'^(_*(asan|odr_asan|ubsan|sanitizer|sancov|lsan|tsan|msan)'
                          r'|__start_|__stop_|_GLOBAL__sub_|\.)')
OBJECT_EXT = ('.cpp.o', '.cc.o', '.c.o', '.cxx.o')


def link_back_arrows(text):
    """module -> {(from, to)} of the tw_link_back_arrows rows."""
    back = {}
    for m, rest in LINK_BACK.findall(text):
        for arrow in rest.split():
            src, _, dst = arrow.partition('>')
            back.setdefault(m, set()).add((src, dst))
    return back


def module_objects(root, build, table, module):
    """{object path: source path relative to the module's folder} of the
    module library's objects in the build tree. The object of a source
    that was moved or removed stays in the build folder: it is left out."""
    folder = table.folders[module]
    top = os.path.join(build, folder, 'CMakeFiles', f'{module}.dir')
    found = {}
    for dirpath, _, files in check_includes.walk(top):
        for fn in sorted(files):
            if fn.endswith(OBJECT_EXT):
                full = os.path.join(dirpath, fn)
                source = os.path.relpath(full, top)[:-len('.o')].replace(os.sep, '/')
                if os.path.isfile(os.path.join(root, folder, source)):
                    found[full] = source
    return found


def read_symbols(paths):
    """{object path: (defined strong, defined weak, undefined)} from nm."""
    out = {p: (set(), set(), set()) for p in paths}
    paths = sorted(paths)
    # A few hundred objects per call keep the command line short.
    for i in range(0, len(paths), 200):
        part = paths[i:i + 200]
        done = subprocess.run(['nm', '-A', '-P', '--no-sort'] + part,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f'nm failed: {done.stderr.strip()}')
        for line in done.stdout.splitlines():
            # "<object>: <symbol> <letter> [value size]"
            head, _, rest = line.partition(': ')
            fields = rest.split()
            if head not in out or len(fields) < 2:
                continue
            name, letter = fields[0], fields[1]
            if INSTRUMENTED.match(name):
                continue
            strong, weak, undefined = out[head]
            if letter in 'Uwv':
                undefined.add(name)
            elif letter in WEAK:
                weak.add(name)
            elif letter in STRONG:
                strong.add(name)
    return out


def arrows_of(root, build, table, module):
    """{(from, to): (object, symbol)} of the module's folder-to-folder arrows."""
    objects = module_objects(root, build, table, module)
    symbols = read_symbols(objects)
    folder_of = {}
    for obj, source in objects.items():
        folder_of[obj] = source.split('/')[0] if '/' in source else ''
    definer = {}
    for obj, (strong, _, _) in symbols.items():
        for name in strong:
            definer.setdefault(name, set()).add(folder_of[obj])
    arrows = {}
    for obj in sorted(symbols):
        src = folder_of[obj]
        for name in sorted(symbols[obj][2]):
            for dst in sorted(definer.get(name, ())):
                if dst != src:
                    arrows.setdefault((src, dst), (objects[obj], name))
    return arrows


def demangle(names):
    done = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True)
    lines = done.stdout.splitlines() if done.returncode == 0 else []
    return lines if len(lines) == len(names) else list(names)


def check(root, build, show=False):
    with open(os.path.join(root, 'cmake', 'modules.cmake')) as f:
        text = f.read()
    table = check_includes.Table(text)
    listed = link_back_arrows(text)
    bad, found, unbuilt = [], [], set()
    for m, arrows in sorted(listed.items()):
        rank = {f: i for i, f in enumerate(table.order.get(m, []))}
        for src, dst in sorted(arrows):
            if src not in rank or dst not in rank or rank[src] >= rank[dst]:
                bad.append(f'cmake/modules.cmake: tw_link_back_arrows({m} {src}>{dst}) is '
                           f'no back-arrow of its tw_folder_order')
    for m, order in sorted(table.order.items()):
        if m not in table.folders:
            continue
        if not module_objects(root, build, table, m):
            bad.append(f'{build}: no objects of {m}; build it first (one object per '
                       f'source: TW_UNITY_LIBS off)')
            unbuilt.add(m)
            continue
        rank = {f: i for i, f in enumerate(order)}
        for (src, dst), (source, symbol) in sorted(arrows_of(root, build, table, m).items()):
            if src not in rank or dst not in rank or rank[dst] <= rank[src]:
                continue
            found.append((m, src, dst, source, symbol))
    names = demangle([f[4] for f in found])
    used = set()
    for (m, src, dst, source, _), name in zip(found, names):
        where = f'{table.folders[m]}/{source}'
        if show:
            print(f'{m} {src}>{dst}: {where} uses {name}')
        if (src, dst) in listed.get(m, set()):
            used.add((m, src, dst))
        else:
            bad.append(f'{where}: {src}/ uses {name}, defined in {dst}/, which comes '
                       f'after it in tw_folder_order({m} ...)')
    for m, arrows in sorted(listed.items()):
        for src, dst in sorted(arrows):
            if (m, src, dst) not in used and m in table.order and m not in unbuilt:
                bad.append(f'cmake/modules.cmake: the link back-arrow {src}>{dst} of {m} '
                           f'is cut; take it out of tw_link_back_arrows')
    return bad


def main(argv):
    root, build, show = ROOT, None, False
    args = list(argv)
    while args:
        a = args.pop(0)
        if a in ('--root', '--build') and args:
            if a == '--root':
                root = args.pop(0)
            else:
                build = args.pop(0)
        elif a == '--arrows':
            show = True
        else:
            print(__doc__, file=sys.stderr)
            return 2
    build = build or os.path.join(root, 'build', 'test')
    return check_includes.verdict('check_links', 'link arrow(s)',
                                  lambda: check(root, build, show))


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
