#!/usr/bin/env python3
"""The include check on small fixture trees: what it lets through and what
it refuses (a module outside the row, a back-arrow between a module's
folders, a back-arrow list that is out of date)."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_includes.py')

TABLE = """tw_module(base  base)
tw_module(eng   eng   base)
tw_folder_order(eng low mid
                    high)
"""


def write_tree(root, files):
    """Writes `files` (path relative to root: text) below root."""
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)


def run(files, table=TABLE):
    """The check's exit code and messages on a tree of `files`."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {**files, 'cmake/modules.cmake': table})
        done = subprocess.run([sys.executable, CHECK, '--root', root],
                              capture_output=True, text=True)
        return done.returncode, done.stderr


def include(*paths):
    return ''.join(f'#include "{p}"\n' for p in paths)


class CheckIncludes(unittest.TestCase):
    def test_arrows_down_the_order_pass(self):
        code, out = run({
            'base/b.h': '',
            'eng/low/a.h': include('base/b.h'),
            'eng/mid/m.h': include('eng/low/a.h', 'eng/mid/n.h'),
            'eng/mid/n.h': '',
            'eng/high/h.cpp': include('eng/mid/m.h', 'eng/low/a.h'),
        })
        self.assertEqual((code, out), (0, ''))

    def test_a_back_arrow_is_refused(self):
        code, out = run({
            'eng/low/a.cpp': include('eng/high/h.h'),
            'eng/high/h.h': '',
            'eng/mid/m.h': '',
        })
        self.assertEqual(code, 1)
        self.assertIn('eng/low/a.cpp:1: low/ includes "eng/high/h.h" of high/', out)

    def test_a_listed_back_arrow_passes_until_it_is_cut(self):
        listed = TABLE + 'tw_back_arrows(eng low>high)\n'
        tree = {'eng/low/a.cpp': include('eng/high/h.h'), 'eng/high/h.h': '',
                'eng/mid/m.h': ''}
        self.assertEqual(run(tree, listed), (0, ''))
        # Another back-arrow is still refused.
        code, out = run(dict(tree, **{'eng/mid/m.h': include('eng/high/h.h')}), listed)
        self.assertEqual(code, 1)
        self.assertIn('mid/ includes "eng/high/h.h"', out)
        # Once cut, the arrow must leave the list.
        code, out = run({'eng/low/a.cpp': '', 'eng/high/h.h': '', 'eng/mid/m.h': ''},
                        listed)
        self.assertEqual(code, 1)
        self.assertIn('the back-arrow low>high of eng is cut', out)

    def test_the_list_names_only_back_arrows(self):
        code, out = run({'eng/low/a.h': ''}, TABLE + 'tw_back_arrows(eng high>low)\n')
        self.assertEqual(code, 1)
        self.assertIn('tw_back_arrows(eng high>low) is no back-arrow', out)

    def test_tests_include_any_folder(self):
        code, out = run({'eng/low/a.h': '', 'eng/high/h.h': '',
                         'tests/eng/low/t.cpp': include('eng/high/h.h')})
        self.assertEqual((code, out), (0, ''))

    def test_a_folder_outside_the_order_is_refused(self):
        code, out = run({'eng/side/s.h': ''})
        self.assertEqual(code, 1)
        self.assertIn('eng/side: a folder of eng that its tw_folder_order does not place',
                      out)

    def test_a_module_outside_the_row_is_refused(self):
        code, out = run({'base/b.h': include('eng/low/a.h'), 'eng/low/a.h': ''})
        self.assertEqual(code, 1)
        self.assertIn('base includes "eng/low/a.h" of eng, which its row does not list',
                      out)


if __name__ == '__main__':
    unittest.main()
