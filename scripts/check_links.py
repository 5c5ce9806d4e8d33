#!/usr/bin/env python3
"""Refuses a link-level arrow that runs against a module's folder order,
and a table filled at load time.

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

A table is filled by an explicit start call; static constructors fill
only the framework's own registries (docs/architecture.md, "Start calls
and installed tables"). Every object
whose code runs at load time (it has an .init_array entry of its own) must
be listed by tw_load_time_files in cmake/modules.cmake: that list is what
holds at every optimisation level, since it reads what the objects hold,
not what their code does. A listed file that holds no static initialiser is
refused too, so the list stays exact. Inside each such object the check
reads, with objdump, what the static initialisers do, following the calls
into the object's own functions (under any of their names): a call to a
function another object defines (if only as a weak copy, as a template's
explicit instantiation), a use of another object's writable data
(a call through a pointer held there among them) and a use of a variable
every file including its header defines (an inline variable, a template's
static member, a static of an inline function) are refused, unless the call
is one of the framework's load-time registrations (tw_load_time_call rows),
and a row that matches no call is refused. It cannot see a call through a
pointer held in a register or a virtual call; the list of files is what
bounds those. So every module with sources in the tree must have its objects
in the build.

  --build DIR  the build tree to read (default build/test)
  --root DIR   the project (default this one; the check's own test runs
               it on fixture trees)
  --arrows     print every back-arrow found with one symbol that makes it
"""
import concurrent.futures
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
SOURCE_EXT = tuple(e[:-len('.o')] for e in OBJECT_EXT)
# nm's letters of code, and of data a static initialiser could fill (not
# read-only).
CODE = set('Ti')
WRITABLE = set('DBGSC')

# The rows of cmake/modules.cmake that say what runs at load time: the
# files whose objects hold static initialisers, and the start of each name
# (as c++filt prints it) of a function in another object they may call.
LOAD_TIME_FILES = re.compile(r'^tw_load_time_files\(\s*([^\s)]+)((?:\s+[^\s)]+)*)\s*\)', re.M)
LOAD_TIME_CALL = re.compile(r'^tw_load_time_call\(\s*"([^"]+)"\s*\)', re.M)

# objdump -dr: a section, a function, a relocation, a call or jump (with
# the target objdump printed, which is the real one when no relocation
# follows: a local function of the same section).
DIS_SECTION = re.compile(r'^Disassembly of section (\S+):$')
DIS_FUNCTION = re.compile(r'^([0-9a-f]+) <(.+)>:$')
DIS_RELOC = re.compile(r'^\s+[0-9a-f]+: (R_\S+)\s+(\S+)$')
DIS_JUMP = re.compile(r'^\s+[0-9a-f]+:\s+(?:call|jmp|j[a-z]+)\S*\s+(\*)?(?:[0-9a-f]+ <([^>+]+)'
                      r'(?:\+0x[0-9a-f]+)?>)?')
# objdump -t: value, flags (7 letters), section, size, name.
SYMBOL = re.compile(r'^([0-9a-f]+) (.{7}) (\S+)\s+[0-9a-f]+\s+'
                    r'(?:\.hidden |\.protected |\.internal )?(\S+)$')
# "name", "name+0x10", "name-0x4".
RELOC_TARGET = re.compile(r'^(.*?)(?:([+-])0x([0-9a-f]+))?$')
# Where the compiler puts static initialisers; .init_array.N with N of 100
# or less is the implementation's own (the sanitizers' constructors).
INIT_ARRAY = re.compile(r'^\.init_array(?:\.(\d+))?$')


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
    module library's objects in the build tree, those of sources the build
    generates in the module's build folder (the resources' table) among
    them. The object of a source that was moved or removed stays in the
    build folder: it is left out."""
    folder = table.folders[module]
    top = os.path.join(build, folder, 'CMakeFiles', f'{module}.dir')
    found = {}
    for dirpath, _, files in check_includes.walk(top):
        for fn in sorted(files):
            if fn.endswith(OBJECT_EXT):
                full = os.path.join(dirpath, fn)
                source = os.path.relpath(full, top)[:-len('.o')].replace(os.sep, '/')
                if any(os.path.isfile(os.path.join(t, folder, source)) for t in (root, build)):
                    found[full] = source
    return found


def read_symbols(paths):
    """{object path: (defined strong {name: nm letter}, defined weak,
    undefined)} from nm."""
    out = {p: ({}, set(), set()) for p in paths}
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
                strong[name] = letter
    return out


def arrows_of(objects, symbols):
    """{(from, to): (object, symbol)} of a module's folder-to-folder arrows,
    from its {object: source} and their symbols."""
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


def is_init_array(section):
    m = INIT_ARRAY.match(section)
    return bool(m) and (m.group(1) is None or int(m.group(1)) > 100)


def init_sections(paths):
    """{object: [section]} of the objects that hold a static initialiser of
    the program's own (an .init_array section), from their headers."""
    found = {}
    paths = sorted(paths)
    for i in range(0, len(paths), 200):
        part = set(paths[i:i + 200])
        current = None
        for line in objdump(['-h'] + sorted(part)).splitlines():
            head, sep, rest = line.partition(':')
            if sep and head in part and 'file format' in rest:
                current = head
                continue
            fields = line.split()
            if current and len(fields) > 2 and fields[0].isdigit() and is_init_array(fields[1]):
                found.setdefault(current, []).append(fields[1])
    return found


def objdump(args):
    done = subprocess.run(['objdump'] + args, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f'objdump failed: {done.stderr.strip()}')
    return done.stdout


def is_writable(section):
    """Whether data of `section` can be written once the program runs
    (.data.rel.ro is written only by the loader)."""
    return section.startswith(('.data', '.bss', '.tdata', '.tbss')) and \
        not section.startswith('.data.rel.ro')


def load_time_uses(path, sections):
    """(names the object's static initialisers call outside the object's
    own functions, names they use otherwise, the names among those of
    writable variables that every file including their header defines),
    following the calls through the object's own functions. A relocation
    that is no call's or jump's target is an address or data taken: an
    address of code only taken (a destructor handed to atexit, a factory
    handed to a registration) is followed no further, and a call through a
    pointer held in memory is a use of that memory."""
    calls, refs, starts = {}, {}, {}
    pending = []          # (function, section, offset): a call into a section
    section = function = None
    jump = None           # the direct call or jump of the line before: (printed target,)
    # Every name of the object's own code (a constructor's two names share
    # one body, which objdump prints under one of them), and its variables
    # that every user of a header defines (weak or unique: an inline
    # variable, a template's static member, a static of an inline function).
    code_at, shared = {}, set()
    in_symbols = True
    # A relocation right after a call or jump names its target, and the
    # target objdump printed is then a stand-in; without one, the printed
    # target is the real one.
    # (The empty line after the last settles a call or jump on the last.)
    for line in objdump(['-t', '-dr', '--no-show-raw-insn', path]).splitlines() + ['']:
        if in_symbols:
            m = SYMBOL.match(line)
            if m:
                value, flags, sec, name = m.groups()
                if flags[6] == 'F' and sec != '*UND*':
                    code_at[name] = (sec, int(value, 16))
                elif flags[6] == 'O' and (flags[0] == 'u' or flags[1] == 'w') \
                        and is_writable(sec) and not name.startswith('_ZGV'):
                    # A guard variable is named through the variable it guards.
                    shared.add(name)
                continue
            if not DIS_SECTION.match(line):
                continue
            in_symbols = False
        reloc = DIS_RELOC.match(line)
        if jump and not reloc and jump[0]:
            calls[function].add(jump[0])
        if reloc and function is not None:
            kind, target = reloc.groups()
            name, sign, offset = RELOC_TARGET.match(target).groups()
            if not jump:
                refs[function].add(name)
            elif name.startswith('.'):
                # A section and an offset: a local function of another
                # section; the offset counts from the end of the field.
                at = int(offset or '0', 16) * (-1 if sign == '-' else 1)
                pending.append((function, name, at + 4 if 'PC' in kind or 'PLT' in kind else at))
            else:
                calls[function].add(name)
            jump = None
            continue
        jump = None
        m = DIS_SECTION.match(line)
        if m:
            section, function = m.group(1), None
            continue
        m = DIS_FUNCTION.match(line)
        if m:
            function = m.group(2)
            calls.setdefault(function, set())
            refs.setdefault(function, set())
            starts.setdefault(section, {})[int(m.group(1), 16)] = function
            continue
        m = DIS_JUMP.match(line)
        if m and function is not None and not m.group(1):
            jump = (m.group(2),)

    def function_at(sec, at):
        best = max((start for start in starts.get(sec, {}) if start <= at), default=None)
        return None if best is None else starts[sec][best]

    def own(name):
        """The name objdump printed for the body of the object's own
        function `name`, or None."""
        if name in calls:
            return name
        sec, at = code_at.get(name, (None, None))
        return starts.get(sec, {}).get(at)

    for function, sec, at in pending:
        target = function_at(sec, at)
        if target:
            calls[function].add(target)
    roots = []
    args = ['-r'] + [a for sec in sections for a in ('-j', sec)] + [path]
    for line in objdump(args).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1].startswith('R_'):
            name, _, offset = RELOC_TARGET.match(fields[2]).groups()
            if name.startswith('.'):
                at = int(offset or '0', 16)
                name = starts.get(name, {}).get(at)
            else:
                name = own(name) or name
            if name:
                roots.append(name)
    seen, todo, outside, used = set(roots), list(roots), set(), set()
    while todo:
        function = todo.pop()
        used |= refs.get(function, set())
        for name in calls.get(function, ()):
            body = own(name)
            if body:
                if body not in seen:
                    seen.add(body)
                    todo.append(body)
            else:
                outside.add(name)
    used = {n for n in used if not INSTRUMENTED.match(n)}
    return ({n for n in outside if not INSTRUMENTED.match(n)}, used, used & shared)


def load_time_rows(text):
    """({module: {file}} of the tw_load_time_files rows, [the
    tw_load_time_call rows])."""
    files = {}
    for m, rest in LOAD_TIME_FILES.findall(text):
        files.setdefault(m, set()).update(rest.split())
    return files, LOAD_TIME_CALL.findall(text)


def load_time_faults(objects, symbols, modules, table, text):
    """The faults of what runs at load time: an object of `objects`
    ({object: source shown}) with a static initialiser that its module's
    tw_load_time_files rows do not list, a listed file without one, a
    static initialiser that calls a function or uses writable data of
    another object other than a tw_load_time_call registration, or that
    uses a variable every includer of its header defines, and a
    registration row that matches no call. `modules` is {module: {object:
    source in the module's folder}} of the modules built."""
    listed, registrations = load_time_rows(text)
    definer, weak_definer = {}, {}
    for obj, (strong, weak, _) in symbols.items():
        for name, letter in strong.items():
            definer.setdefault(name, (obj, letter))
        for name in weak:
            weak_definer.setdefault(name, (obj, 'W'))
    sections = init_sections(objects)
    faults = []
    for m, files in sorted(listed.items()):
        if m not in table.folders:
            faults.append(f'cmake/modules.cmake: tw_load_time_files names {m}, which has no row')
            continue
        if m not in modules:
            continue
        holding = {source for obj, source in modules[m].items() if obj in sections}
        for f in sorted(files - holding):
            faults.append(f'cmake/modules.cmake: tw_load_time_files({m} {f}): '
                          f'{table.folders[m]}/{f} holds no static initialiser; take it out')
    for m, objs in sorted(modules.items()):
        for obj, source in sorted(objs.items(), key=lambda o: o[1]):
            if obj in sections and source not in listed.get(m, set()):
                faults.append(f'{objects[obj]}: holds a static initialiser (code run at load '
                              f'time) that tw_load_time_files({m} ...) does not list; a table '
                              f'is filled by a start call (docs/architecture.md, "Start calls '
                              f'and installed tables")')
    paths = sorted(sections)
    with concurrent.futures.ThreadPoolExecutor(max(1, min(8, os.cpu_count() or 1))) as pool:
        uses = list(pool.map(lambda p: load_time_uses(p, sections[p]), paths))
    found = []
    for obj, (calls, data, shared) in zip(paths, uses):
        for name in sorted(calls):
            # A function the object calls and does not define itself, which
            # another object defines, if only as a weak copy (a template's
            # explicit instantiation).
            where = definer.get(name) or weak_definer.get(name)
            if where and where[0] != obj and where[1] in CODE | {'W'}:
                found.append((obj, name, 'call'))
        for name in sorted(data):
            where = definer.get(name)
            if where and where[0] != obj and where[1] in WRITABLE:
                found.append((obj, name, 'data'))
        for name in sorted(shared):
            found.append((obj, name, 'shared'))
    names = demangle([f[1] for f in found])
    matched = set()
    for (obj, _, kind), name in zip(found, names):
        if kind == 'call':
            rows = [r for r in registrations if name.startswith(r)]
            if rows:
                matched.update(rows)
                continue
        what = {'call': f'calls {name}',
                'data': f'uses {name}, data of another file,',
                'shared': f'uses {name}, a variable that every file including its header '
                          f'defines,'}[kind]
        faults.append(f'{objects[obj]}: a static initialiser {what} at load time; a '
                      f'table is filled by a start call (docs/architecture.md, '
                      f'"Start calls and installed tables")')
    for row in registrations:
        if row not in matched:
            faults.append(f'cmake/modules.cmake: tw_load_time_call("{row}") matches no call '
                          f'of a static initialiser; take it out')
    return faults


def modules_with_sources(root, table):
    """The modules that own a source file in the tree."""
    owned = set()
    for top in sorted(set(f.split('/')[0] for f in table.folders.values())):
        for dirpath, _, files in check_includes.walk(os.path.join(root, top)):
            for fn in files:
                if fn.endswith(SOURCE_EXT):
                    rel = os.path.relpath(os.path.join(dirpath, fn), root).replace(os.sep, '/')
                    module = table.owner(rel)
                    if module:
                        owned.add(module)
    return owned


def demangle(names):
    if not names:
        return []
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
    objects = {m: module_objects(root, build, table, m) for m in table.folders}
    for m in sorted((set(table.order) & set(table.folders)) | modules_with_sources(root, table)):
        if not objects[m]:
            bad.append(f'{build}: no objects of {m}; build it first (one object per '
                       f'source: TW_UNITY_LIBS off)')
            unbuilt.add(m)
    shown = {obj: f'{table.folders[m]}/{source}' for m in objects
             for obj, source in objects[m].items()}
    symbols = read_symbols(shown)
    built = {m: objs for m, objs in objects.items() if m not in unbuilt}
    bad += load_time_faults(shown, symbols, built, table, text)
    for m, order in sorted(table.order.items()):
        if m not in table.folders or m in unbuilt:
            continue
        rank = {f: i for i, f in enumerate(order)}
        mine = {obj: symbols[obj] for obj in objects[m]}
        for (src, dst), (source, symbol) in sorted(arrows_of(objects[m], mine).items()):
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
    return check_includes.verdict('check_links', 'link-level fault(s)',
                                  lambda: check(root, build, show))


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
