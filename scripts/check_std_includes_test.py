#!/usr/bin/env python3
"""The standard-include check on small fixture trees: a file that uses a
standard name without its header fails and one that includes it passes,
and a tree in which it finds nothing to check fails, naming why, instead of
passing on nothing. (Its --self-test covers the table on in-memory files.)
"""
import os
import subprocess
import sys
import tempfile
import unittest

from check_includes_test import write_tree

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_std_includes.py')

TABLE = """tw_module(base  base)
tw_module(eng   eng   base)
"""


def run(files, table=TABLE):
    """The check's exit code and messages on a tree of `files` (relative
    path: text), with `table` as its module table (None: no table)."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        if table is not None:
            write_tree(root, {'cmake/modules.cmake': table})
        done = subprocess.run([sys.executable, CHECK, '--root', root],
                              capture_output=True, text=True)
        return done.returncode, done.stderr.replace(root, '<root>')


class StdIncludes(unittest.TestCase):
    def test_a_missing_header_fails_and_an_included_one_passes(self):
        code, out = run({
            'base/a.h': '#include <vector>\nstd::vector<int> v;\n',
            'eng/b.cpp': '#include "base/a.h"\nstd::vector<int> w;\nuint32_t n;\n',
            'tests/eng/c.cpp': 'std::string s;\n',
        })
        self.assertEqual((code, out), (1, 'eng/b.cpp:3: uint32_t needs <cstdint>\n'
                                          'tests/eng/c.cpp:1: std::string needs <string>\n'))
        self.assertEqual(run({'eng/b.cpp': '#include <cstdint>\nuint32_t n;\n'}), (0, ''))

    def test_a_tree_with_nothing_to_check_fails(self):
        cases = [
            ('no file at all', {}),
            ('module folders without sources', {'base/notes.txt': 'std::vector\n',
                                                'eng/data/table.bin': ''}),
            ('sources outside every module', {'elsewhere/a.cpp': 'std::string s;\n'}),
        ]
        for name, files in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 2, out)
                self.assertIn('no source file under <root>: nothing checked', out)

    def test_a_tree_without_its_module_table_fails(self):
        code, out = run({'base/a.cpp': 'int a;\n'}, table=None)
        self.assertEqual(code, 2, out)
        self.assertIn('modules.cmake', out)


if __name__ == '__main__':
    unittest.main()
