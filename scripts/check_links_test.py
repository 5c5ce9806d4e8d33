#!/usr/bin/env python3
"""The link check on small fixture trees whose objects the compiler makes
here: what it lets through and what it refuses (a call from a folder to
one after it, a listed arrow that is cut, a list entry that is no
back-arrow, a table filled by a static initialiser, a static initialiser
in a file the load-time list does not name, a list entry that holds none,
a load-time registration that matches no call, a module with sources and
no objects), generated sources among the others, at each optimisation
level, and that a sanitized build of a tree answers as a plain one.

  check_links_test.py [C++ compiler]   (default: c++)
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_links.py')
CXX = 'c++'

TABLE = """tw_module(base  base)
tw_module(eng   eng   base)
tw_folder_order(eng low mid
                    high)
"""


def run(sources, table=TABLE, flags=(), remove=(), unbuilt=(), generated=()):
    """The check's exit code and messages on a tree of `sources`, each
    compiled to its object where the build puts a module's objects; the
    sources in `remove` are deleted after their compile, those in
    `unbuilt` are never compiled, and those in `generated` are written
    into the build tree, as the build writes what it generates."""
    with tempfile.TemporaryDirectory() as root:
        build = os.path.join(root, 'build')
        os.makedirs(os.path.join(root, 'cmake'))
        with open(os.path.join(root, 'cmake', 'modules.cmake'), 'w') as f:
            f.write(table)
        compiles = []
        for rel, text in sources.items():
            src = os.path.join(build if rel in generated else root, rel)
            os.makedirs(os.path.dirname(src), exist_ok=True)
            with open(src, 'w') as f:
                f.write(text)
            if rel in unbuilt or not rel.endswith('.cpp'):
                continue
            module, _, inside = rel.partition('/')
            obj = os.path.join(build, module, 'CMakeFiles', f'{module}.dir', inside + '.o')
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            compiles.append([CXX, '-std=c++20', '-O1', *flags, '-I', root, '-c', src, '-o', obj])
        with concurrent.futures.ThreadPoolExecutor(min(4, os.cpu_count() or 1)) as pool:
            for done in pool.map(lambda c: subprocess.run(c, capture_output=True, text=True),
                                 compiles):
                if done.returncode != 0:
                    raise RuntimeError(f'{" ".join(done.args)}: {done.stderr}')
        for rel in remove:
            os.remove(os.path.join(root, rel))
        done = subprocess.run([sys.executable, CHECK, '--root', root, '--build', build],
                              capture_output=True, text=True)
        return done.returncode, done.stderr


LOW_CALLS_HIGH = {
    'eng/low/a.cpp': 'int High();\nint Low() { return High() + 1; }\n',
    'eng/high/h.cpp': 'int High() { return 2; }\n',
    'eng/mid/m.cpp': 'int Low();\nint Mid() { return Low(); }\n',
}


# A table in a low folder and the function that fills it.
HOOK = {
    'eng/low/hook.h': 'using Hook = int (*)();\nvoid SetHook(Hook hook);\nextern Hook gHook;\n',
    'eng/low/hook.cpp': '#include "eng/low/hook.h"\nHook gHook = nullptr;\n'
                        'void SetHook(Hook hook) { gHook = hook; }\n',
    'eng/mid/m.cpp': 'int Mid() { return 0; }\n',
}
# What the framework registers at load time, defined in another object.
REGISTRY = {
    'eng/low/registry.h': 'namespace Ormund {\nstruct CViewBuilderBase {\n'
                          '  explicit CViewBuilderBase(const char* name);\n'
                          '  const char* fName;\n};\n}  // namespace Ormund\n',
    'eng/low/registry.cpp': '#include "eng/low/registry.h"\nconst char* gLast = nullptr;\n'
                            'Ormund::CViewBuilderBase::CViewBuilderBase(const char* name)\n'
                            '    : fName(name) { gLast = name; }\n',
}


# The tables a header can hold: a registry made on first use and filled by
# a registrar's constructor, an inline variable, a template's static
# member; a function a template instantiates in one file for all; and a
# header's constant.
HEADER_TABLES = {
    'eng/low/names.h': '#include <map>\n#include "eng/low/hook.h"\n'
                       'inline std::map<int, Hook>& Names() {\n'
                       '  static std::map<int, Hook> names;\n  return names;\n}\n'
                       'struct NameHook {\n'
                       '  NameHook(int id, Hook hook) { Names()[id] = hook; }\n};\n',
    'eng/low/table.h': '#include <vector>\n#include "eng/low/hook.h"\n'
                       'inline std::vector<Hook> gTable;\n',
    'eng/low/slot.h': '#include "eng/low/hook.h"\ntemplate <class T>\nstruct Slot {\n'
                      '  static Hook hook;\n};\n'
                      'template <class T>\nHook Slot<T>::hook = nullptr;\n',
    'eng/low/maker.h': '#include "eng/low/hook.h"\ntemplate <class T>\nstruct Maker {\n'
                       '  static void Make(Hook hook);\n};\n'
                       'extern template struct Maker<int>;\n',
    'eng/low/maker.cpp': '#include "eng/low/maker.h"\ntemplate <class T>\n'
                         'void Maker<T>::Make(Hook hook) { SetHook(hook); }\n'
                         'template struct Maker<int>;\n',
    'eng/low/limits.h': 'inline constexpr int kLimits[] = {4, 8};\n',
}

# Unoptimised, optimised (the constructor inlined into the initialiser, a
# call through a pointer made from memory), and each function in a section
# of its own.
BUILDS = (('-O0',), ('-O1',), ('-O2',), ('-O1', '-ffunction-sections'))

# The load-time list names the installer's file; with the registration the
# framework defines.
LISTED = TABLE + 'tw_load_time_files(eng high/boot.cpp)\n'
REGISTERED = LISTED + 'tw_load_time_call("Ormund::CViewBuilderBase::CViewBuilderBase(")\n'


def installer(body):
    """A file of the high folder whose static initialisation runs `body`,
    with Mine() to install and the hook's header."""
    return {**HOOK, **REGISTRY, **HEADER_TABLES,
            'eng/high/boot.cpp': '#include <string>\n#include "eng/low/hook.h"\n'
                                 '#include "eng/low/registry.h"\n'
                                 'int Mine() { return 7; }\n' + body}


def fillers_tree(extra=()):
    """A tree with each of FILLERS (and of `extra`, (name, body) pairs) in a
    file of the high folder of its own, and those files."""
    tree = dict(installer(''))
    del tree['eng/high/boot.cpp']
    files = []
    for i, (_, body, *_) in enumerate(list(FILLERS) + list(extra)):
        files.append(f'high/fill{i}.cpp')
        tree[f'eng/{files[-1]}'] = ('#include "eng/low/hook.h"\n#include "eng/low/registry.h"\n'
                                    'namespace {\nint Mine() { return 7; }\n}\n' + body)
    return tree, files


def listing(files):
    """The table with `files` of eng on the load-time list."""
    return TABLE + f'tw_load_time_files(eng {" ".join(files)})\n'


# Static initialisers that fill a table, and what the check says of each.
CALL = 'calls SetHook(int (*)()) at load time'
DATA = 'uses gHook, data of another file, at load time'
SHARED = 'a variable that every file including its header defines, at load time'
FILLERS = [
    ('a static object\'s constructor',
     'namespace {\nstruct Install {\n  Install() { SetHook(&Mine); }\n} gInstall;\n}\n', CALL),
    ('through a helper of the same file',
     'namespace {\n__attribute__((noinline)) void Connect() { SetHook(&Mine); }\n'
     'struct Install {\n  Install() { Connect(); }\n} gInstall;\n}\n', CALL),
    ('the value of a variable', 'int gInstalled = (SetHook(&Mine), 1);\n', CALL),
    ('a base\'s constructor, called by its other name',
     'struct Base {\n  Base() { SetHook(&Mine); }\n};\n'
     'struct Derived : Base {\n  Derived() {}\n};\nDerived gDerived;\n', CALL),
    ('a store into the table',
     'namespace {\nstruct Install {\n  Install() { gHook = &Mine; }\n} gInstall;\n}\n', DATA),
    ('a call through the table', 'int gFirst = gHook();\n', DATA),
    ('a constructor function',
     '__attribute__((constructor)) static void Boot() { SetHook(&Mine); }\n', CALL),
    ('an ordered initialiser',
     'namespace {\nstruct Install {\n  Install() { SetHook(&Mine); }\n};\n'
     'Install gInstall __attribute__((init_priority(200)));\n}\n', CALL),
    ('a registry of a header',
     '#include "eng/low/names.h"\nnamespace {\nNameHook gNamed(1, &Mine);\n}\n',
     'uses Names()::names, ' + SHARED),
    ('an inline variable',
     '#include "eng/low/table.h"\nnamespace {\nstruct Install {\n'
     '  Install() { gTable.push_back(&Mine); }\n} gInstall;\n}\n', 'uses gTable, ' + SHARED),
    ('a template\'s static member',
     '#include "eng/low/slot.h"\nnamespace {\nstruct Install {\n'
     '  Install() { Slot<int>::hook = &Mine; }\n} gInstall;\n}\n',
     'uses Slot<int>::hook, ' + SHARED),
    ('a function another file instantiates',
     '#include "eng/low/maker.h"\nnamespace {\nstruct Install {\n'
     '  Install() { Maker<int>::Make(&Mine); }\n} gInstall;\n}\n',
     'calls Maker<int>::Make(int (*)()) at load time'),
]


class CheckLinks(unittest.TestCase):
    def test_calls_down_the_order_pass(self):
        code, out = run({
            'eng/low/a.cpp': 'int Low() { return 1; }\n',
            'eng/mid/m.cpp': 'int Low();\nint Mid() { return Low() + 1; }\n',
            'eng/high/h.cpp': 'int Mid();\nint Low();\nint High() { return Mid() + Low(); }\n',
        })
        self.assertEqual((code, out), (0, ''))

    def test_a_call_to_a_later_folder_is_refused(self):
        code, out = run(LOW_CALLS_HIGH)
        self.assertEqual(code, 1)
        self.assertIn('eng/low/a.cpp: low/ uses High(), defined in high/', out)

    def test_a_class_declared_low_and_defined_high_is_refused(self):
        # The review's case: a low header's class with its methods in a
        # file of a later folder; a variable counts like a function.
        code, out = run({
            'eng/low/a.h': 'struct Shape { int Area() const; };\nextern int gSides;\n',
            'eng/low/a.cpp': '#include "eng/low/a.h"\nint Twice(const Shape& s) '
                             '{ return 2 * s.Area() + gSides; }\n',
            'eng/high/h.cpp': '#include "eng/low/a.h"\nint gSides = 4;\n'
                              'int Shape::Area() const { return 3; }\n',
            'eng/mid/m.cpp': 'int Mid() { return 0; }\n',
        })
        self.assertEqual(code, 1)
        self.assertIn('low/ uses Shape::Area() const, defined in high/', out)

    def test_inline_code_from_a_later_header_is_no_arrow(self):
        # Every user emits its own copy (a weak symbol): the include check's
        # business, not this one's.
        inline = 'inline int __attribute__((noinline)) Helper(int v) { return v * 3; }\n'
        code, out = run({
            'eng/high/h.h': inline,
            'eng/high/h.cpp': '#include "eng/high/h.h"\nint High(int v) { return Helper(v); }\n',
            'eng/low/a.cpp': '#include "eng/high/h.h"\nint Low(int v) { return Helper(v); }\n',
            'eng/mid/m.cpp': 'int Mid() { return 0; }\n',
        })
        self.assertEqual((code, out), (0, ''))

    def test_a_listed_back_arrow_passes_until_it_is_cut(self):
        listed = TABLE + 'tw_link_back_arrows(eng low>high)\n'
        self.assertEqual(run(LOW_CALLS_HIGH, listed), (0, ''))
        # Another back-arrow is still refused.
        code, out = run(dict(LOW_CALLS_HIGH, **{
            'eng/mid/m.cpp': 'int High();\nint Mid() { return High(); }\n'}), listed)
        self.assertEqual(code, 1)
        self.assertIn('mid/ uses High(), defined in high/', out)
        # Once cut, the arrow must leave the list.
        code, out = run(dict(LOW_CALLS_HIGH, **{
            'eng/low/a.cpp': 'int Low() { return 1; }\n'}), listed)
        self.assertEqual(code, 1)
        self.assertIn('the link back-arrow low>high of eng is cut', out)

    def test_the_object_of_a_moved_source_is_left_out(self):
        # The build folder keeps the object of low/a.cpp after it moved.
        code, out = run(LOW_CALLS_HIGH, remove=('eng/low/a.cpp',))
        self.assertEqual((code, out), (0, ''))

    def test_a_generated_source_is_checked_as_the_others(self):
        # The build writes it beside its object's folder, not in the tree.
        code, out = run(installer(FILLERS[0][1]), generated=('eng/high/boot.cpp',))
        self.assertEqual(code, 1)
        self.assertIn('eng/high/boot.cpp: holds a static initialiser (code run at load time) '
                      'that tw_load_time_files(eng ...) does not list', out)

    def test_the_list_names_only_back_arrows(self):
        code, out = run({'eng/low/a.cpp': 'int Low() { return 1; }\n'},
                        TABLE + 'tw_link_back_arrows(eng high>low)\n')
        self.assertEqual(code, 1)
        self.assertIn('tw_link_back_arrows(eng high>low) is no back-arrow', out)

    def test_a_module_without_objects_is_refused(self):
        code, out = run({'base/b.cpp': 'int B() { return 1; }\n'})
        self.assertEqual(code, 1)
        self.assertIn('no objects of eng; build it first', out)

    def test_a_table_filled_at_load_time_is_refused(self):
        for flags in BUILDS:
            with self.subTest(flags=flags):
                tree, files = fillers_tree()
                code, out = run(tree, listing(files), flags=flags)
                self.assertEqual(code, 1, out)
                for (name, _, said), f in zip(FILLERS, files):
                    self.assertIn(f'eng/{f}: a static initialiser {said}', out, name)

    def test_load_time_registrations_and_constants_pass(self):
        # A registration the framework defines, handed a function of another
        # file; a string of the standard library; an exit handler
        # that empties the table; a table whose value the compiler sets; a
        # header's constant read at load time.
        body = ('#include "eng/low/limits.h"\n'
                'namespace {\nOrmund::CViewBuilderBase gBuilder("Mine");\n'
                'const std::string kName = "mine";\n'
                'struct Remove {\n  ~Remove() { SetHook(nullptr); }\n} gRemove;\n'
                'Hook gOwn = &Mine;\nvolatile int gWhich = 1;\n'
                'const int gLimit = kLimits[gWhich];\n}\n'
                'int Own() { return gOwn() + gLimit; }\n')
        for flags in BUILDS:
            with self.subTest(flags=flags):
                self.assertEqual(run(installer(body), REGISTERED, flags=flags), (0, ''))

    def test_every_file_with_a_static_initialiser_is_listed(self):
        # Whatever its initialiser does: the list holds where the reading of
        # the code cannot see (a call through a register, a virtual call).
        extra = [('a registration', 'Ormund::CViewBuilderBase gBuilder("Mine");\n'),
                 ('a call through a register',
                  'namespace {\nvolatile Hook gVia = &Mine;\nint gFirst = gVia();\n}\n')]
        for flags in BUILDS:
            with self.subTest(flags=flags):
                tree, files = fillers_tree(extra)
                code, out = run(tree, flags=flags)
                self.assertEqual(code, 1, out)
                for f in files:
                    self.assertIn(f'eng/{f}: holds a static initialiser (code run at load '
                                  f'time) that tw_load_time_files(eng ...) does not list', out)
        # A listed file that holds none.
        code, out = run(installer('int Other() { return Mine(); }\n'), LISTED)
        self.assertEqual(code, 1)
        self.assertIn('tw_load_time_files(eng high/boot.cpp): eng/high/boot.cpp holds no '
                      'static initialiser; take it out', out)

    def test_a_registration_that_matches_no_call_is_refused(self):
        code, out = run(installer('namespace {\nconst std::string kName = "mine";\n}\n'),
                        REGISTERED)
        self.assertEqual(code, 1)
        self.assertIn('cmake/modules.cmake: tw_load_time_call("Ormund::CViewBuilderBase::'
                      'CViewBuilderBase(") matches no call of a static initialiser; take it '
                      'out', out)

    def test_a_module_with_sources_and_no_objects_is_refused(self):
        code, out = run({**LOW_CALLS_HIGH, 'base/b.cpp': 'int B() { return 1; }\n'},
                        unbuilt=('base/b.cpp',))
        self.assertEqual(code, 1)
        self.assertIn('no objects of base; build it first', out)

    def test_a_sanitized_build_answers_as_a_plain_one(self):
        # Every filler listed but the last, beside a registration and a
        # call to a later folder.
        tree, files = fillers_tree()
        tree.update(LOW_CALLS_HIGH, **installer(
            'namespace {\nOrmund::CViewBuilderBase gBuilder("Mine");\n}\n'), **{
            'eng/low/g.cpp': 'extern int gGrid[4];\nint Pick(int i) { return gGrid[i]; }\n',
            'eng/high/g.cpp': 'int gGrid[4] = {1, 2, 3, 4};\n',
        })
        table = listing(['high/boot.cpp'] + files[:-1]) + REGISTERED[len(LISTED):]
        plain = run(tree, table)
        self.assertEqual(plain[0], 1)
        for (_, _, said), f in zip(FILLERS, files):
            self.assertIn(f'eng/{f}: a static initialiser {said}', plain[1])
        self.assertIn(f'eng/{files[-1]}: holds a static initialiser', plain[1])
        self.assertIn('eng/low/a.cpp: low/ uses High()', plain[1])
        self.assertEqual(run(tree, table, flags=('-fsanitize=address,undefined',)), plain)

if __name__ == '__main__':
    if len(sys.argv) > 1:
        CXX = sys.argv.pop(1)
    unittest.main()
