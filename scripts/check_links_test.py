#!/usr/bin/env python3
"""The link check on small fixture trees whose objects the compiler makes
here: what it lets through and what it refuses (a call from a folder to
one after it, a listed arrow that is cut, a list entry that is no
back-arrow, a table filled by a static initialiser, a module with sources
and no objects), and that a sanitized build of a tree answers as a plain
one.

  check_links_test.py [C++ compiler]   (default: c++)
"""
import os
import shutil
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


def run(sources, table=TABLE, flags=(), remove=(), unbuilt=()):
    """The check's exit code and messages on a tree of `sources`, each
    compiled to its object where the build puts a module's objects; the
    sources in `remove` are deleted after their compile, and those in
    `unbuilt` are never compiled."""
    with tempfile.TemporaryDirectory() as root:
        build = os.path.join(root, 'build')
        with open(os.path.join(root, 'modules.cmake'), 'w') as f:
            f.write(table)
        os.makedirs(os.path.join(root, 'cmake'))
        shutil.move(os.path.join(root, 'modules.cmake'), os.path.join(root, 'cmake'))
        for rel, text in sources.items():
            src = os.path.join(root, rel)
            os.makedirs(os.path.dirname(src), exist_ok=True)
            with open(src, 'w') as f:
                f.write(text)
            if rel in unbuilt or not rel.endswith('.cpp'):
                continue
            module, _, inside = rel.partition('/')
            obj = os.path.join(build, module, 'CMakeFiles', f'{module}.dir', inside + '.o')
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            subprocess.run([CXX, '-std=c++20', '-O1', *flags, '-I', root, '-c', src,
                            '-o', obj], check=True)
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


# Unoptimised, optimised (the constructor inlined into the initialiser), and
# each function in a section of its own.
BUILDS = (('-O0',), ('-O1',), ('-O1', '-ffunction-sections'))


def installer(body):
    """A file of the high folder whose static initialisation runs `body`,
    with Mine() to install and the hook's header."""
    return {'eng/high/boot.cpp': '#include <string>\n#include "eng/low/hook.h"\n'
                                 '#include "eng/low/registry.h"\n'
                                 'int Mine() { return 7; }\n' + body}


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
        call = 'calls SetHook(int (*)()) at load time'
        data = 'uses gHook, data of another file, at load time'
        cases = [
            ('a static object\'s constructor',
             'namespace {\nstruct Install {\n  Install() { SetHook(&Mine); }\n} gInstall;\n}\n',
             call),
            ('through a helper of the same file',
             'namespace {\n__attribute__((noinline)) void Connect() { SetHook(&Mine); }\n'
             'struct Install {\n  Install() { Connect(); }\n} gInstall;\n}\n', call),
            ('the value of a variable', 'int gInstalled = (SetHook(&Mine), 1);\n', call),
            ('a store into the table',
             'namespace {\nstruct Install {\n  Install() { gHook = &Mine; }\n} gInstall;\n}\n',
             data),
            ('a constructor function',
             '__attribute__((constructor)) static void Boot() { SetHook(&Mine); }\n', call),
            ('an ordered initialiser',
             'namespace {\nstruct Install {\n  Install() { SetHook(&Mine); }\n};\n'
             'Install gInstall __attribute__((init_priority(200)));\n}\n', call),
        ]
        for flags in BUILDS:
            for name, body, said in cases:
                with self.subTest(name, flags=flags):
                    code, out = run({**HOOK, **REGISTRY, **installer(body)}, flags=flags)
                    self.assertEqual(code, 1, out)
                    self.assertIn(f'eng/high/boot.cpp: a static initialiser {said}', out)

    def test_load_time_registrations_and_constants_pass(self):
        # A registration the framework defines, handed a function of another
        # file; a string of the standard library; an exit handler
        # that empties the table; a table whose value the compiler sets.
        body = ('namespace {\nOrmund::CViewBuilderBase gBuilder("Mine");\n'
                'const std::string kName = "mine";\n'
                'struct Remove {\n  ~Remove() { SetHook(nullptr); }\n} gRemove;\n'
                'Hook gOwn = &Mine;\n}\n'
                'int Own() { return gOwn(); }\n')
        for flags in BUILDS:
            with self.subTest(flags=flags):
                self.assertEqual(run({**HOOK, **REGISTRY, **installer(body)}, flags=flags),
                                 (0, ''))

    def test_a_module_with_sources_and_no_objects_is_refused(self):
        code, out = run({**LOW_CALLS_HIGH, 'base/b.cpp': 'int B() { return 1; }\n'},
                        unbuilt=('base/b.cpp',))
        self.assertEqual(code, 1)
        self.assertIn('no objects of base; build it first', out)

    def test_a_sanitized_build_answers_as_a_plain_one(self):
        tree = dict(LOW_CALLS_HIGH, **HOOK, **REGISTRY, **installer(
            'namespace {\nstruct Install {\n  Install() { SetHook(&Mine); }\n} gInstall;\n'
            'Ormund::CViewBuilderBase gBuilder("Mine");\n}\n'), **{
            'eng/low/g.cpp': 'extern int gTable[4];\nint Pick(int i) { return gTable[i]; }\n',
            'eng/high/g.cpp': 'int gTable[4] = {1, 2, 3, 4};\n',
        })
        plain = run(tree)
        self.assertEqual(plain[0], 1)
        self.assertIn('eng/high/boot.cpp: a static initialiser calls SetHook', plain[1])
        self.assertEqual(run(tree, flags=('-fsanitize=address,undefined',)), plain)


if __name__ == '__main__':
    if len(sys.argv) > 1:
        CXX = sys.argv.pop(1)
    unittest.main()
