#!/usr/bin/env python3
"""The format check on small fixture trees: a misformatted file fails and a
clean one passes, and it fails, naming why, when it cannot check: no
clang-format, another major than the one setup installs, or clang-format
failing on its own (a broken .clang-format, a run that exits non-zero).

  check_format_test.py   (CLANG_FORMAT names the clang-format to use)
"""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from check_includes_test import write_tree

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, 'check_format.sh')
WANT = subprocess.run([os.path.join(HERE, 'setup.sh'), '--clang-format-major'],
                      capture_output=True, text=True, check=True).stdout.strip()
REAL = os.environ.get('CLANG_FORMAT', 'clang-format')

CLEAN = 'int a;\n'
MISFORMATTED = 'int  a;\n'


def fake_tool(folder, version, format_exit):
    """A clang-format that prints `version` and, asked to format, prints
    nothing and exits with `format_exit`: quiet, as if all were clean."""
    path = os.path.join(folder, 'fake-clang-format')
    with open(path, 'w') as f:
        f.write('#!/bin/sh\n'
                f'if [ "$1" = --version ]; then echo "{version}"; exit 0; fi\n'
                f'exit {format_exit}\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def run(files, tool, config='BasedOnStyle: LLVM\n'):
    """The check's exit code and messages on a tree of `files` (relative
    path: text) with `config` as its top .clang-format."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {**files, '.clang-format': config})
        if callable(tool):
            tool = tool(root)
        sources = [os.path.join(root, rel) for rel in sorted(files) if rel.endswith('.cpp')]
        done = subprocess.run([CHECK, *sources], capture_output=True, text=True,
                              env=dict(os.environ, CLANG_FORMAT=tool), cwd=root)
        return done.returncode, done.stderr.replace(root + '/', '')


def real_tool_or_skip(test):
    """The clang-format of the major setup installs; a test skips without
    it, except in CI."""
    found = shutil.which(REAL)
    version = ''
    if found:
        version = subprocess.run([found, '--version'], capture_output=True, text=True).stdout
    if f'clang-format version {WANT}.' not in version:
        if os.environ.get('CI') == 'true':
            test.fail(f'no clang-format {WANT} ({REAL}: {version.strip() or "not found"})')
        test.skipTest(f'no clang-format {WANT}')
    return found


class CannotCheck(unittest.TestCase):
    def test_each_reason_fails_and_is_named(self):
        cases = [
            ('missing', '/nonexistent', 'no /nonexistent found'),
            ('another major', lambda d: fake_tool(d, f'clang-format version {int(WANT) + 1}.0.1', 0),
             f'is clang-format {int(WANT) + 1}; the layout is clang-format {WANT}\'s'),
            ('no version', lambda d: fake_tool(d, 'a formatter', 0), 'cannot read a version'),
            ('its own failure', lambda d: fake_tool(d, f'clang-format version {WANT}.0.6', 3),
             'failed (exit 3) before it could check the layout'),
        ]
        for name, tool, said in cases:
            with self.subTest(name):
                code, out = run({'a/clean.cpp': CLEAN}, tool)
                self.assertEqual(code, 2, out)
                self.assertIn(said, out)

    def test_a_broken_clang_format_fails_with_its_error(self):
        tool = real_tool_or_skip(self)
        code, out = run({'a/clean.cpp': CLEAN, 'b/bad.cpp': MISFORMATTED,
                         'b/.clang-format': 'ColumnLimit: many\n'}, tool)
        self.assertEqual(code, 2, out)
        self.assertIn('b/.clang-format', out)
        self.assertIn('failed (exit 1) before it could check the layout', out)


class Layout(unittest.TestCase):
    def test_a_misformatted_file_fails_and_a_clean_one_passes(self):
        tool = real_tool_or_skip(self)
        code, out = run({'a/clean.cpp': CLEAN, 'a/bad.cpp': MISFORMATTED,
                         'b/bad.cpp': MISFORMATTED}, tool)
        self.assertEqual((code, out), (1, 'a/bad.cpp\nb/bad.cpp\n'
                                          '2 file(s) differ from .clang-format\n'))
        self.assertEqual(run({'a/clean.cpp': CLEAN}, tool), (0, ''))


if __name__ == '__main__':
    unittest.main()
