#!/usr/bin/env python3
"""Test runs that cannot do their work fail rather than pass: ctest with a
pattern that matches nothing (every test preset, and the scripts that call
ctest), test.sh on another build folder than the preset's (TW_TEST_BUILD)
running that folder's tests with the preset's settings, the valgrind script and the release script's journey when their
GoogleTest tests skip or are not found, every module's real-data tests
with the shared folder hidden, which fail under CI=true, each naming the
folder, and skip or go on without it otherwise, and likewise a test that
runs an outside tool when the tool is not on the PATH.

  test_gates_test.py   TW_CMAKE and TW_CTEST name cmake and ctest;
                       TW_HIDDEN_DATA_TESTS the test programs built with
                       the shared folder hidden (test_<module>_hidden_data
                       of each module whose tests read it) and
                       TW_HIDDEN_DATA_DIR that folder, and
                       TW_TOOL_GATE_TESTS the test programs of the tool
                       gates below (test_fk, test_source,
                       test_tintwell_app), lists separated by ':'
"""
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import check_includes
from check_includes_test import write_tree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CMAKE = os.environ.get('TW_CMAKE', 'cmake')
CTEST = os.environ.get('TW_CTEST', 'ctest')


def write_tool(path, text):
    """An executable shell script at `path`."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write('#!/bin/sh\n' + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def fake_gtest(path, lines, code=0):
    """A test program that prints `lines` as GoogleTest's output and exits
    with `code`."""
    write_tool(path, ''.join(f"echo '{line}'\n" for line in lines) + f'exit {code}\n')


def passed(name):
    return f'[       OK ] {name} (12 ms)'


def skipped(name):
    return f'[  SKIPPED ] {name} (0 ms)'


def run_script(root, script, args=(), env=None):
    """Runs the copy of scripts/<script> in the fixture `root`, with `root`/bin
    first on the PATH; its exit code and output."""
    done = subprocess.run([os.path.join(root, 'scripts', script), *args], capture_output=True,
                          text=True, cwd=root,
                          env=dict(os.environ, PATH=os.path.join(root, 'bin') + os.pathsep +
                                   os.environ['PATH'], **(env or {})))
    return done.returncode, done.stdout + done.stderr


def script_tree(root, script):
    """The fixture tree of a script: its copy, a setup.sh that installs
    nothing and a cmake that configures and builds nothing (ctest is the
    real one)."""
    os.makedirs(os.path.join(root, 'scripts'))
    shutil.copy(os.path.join(HERE, script), os.path.join(root, 'scripts', script))
    write_tool(os.path.join(root, 'scripts', 'setup.sh'), 'exit 0\n')
    write_tool(os.path.join(root, 'bin', 'cmake'), 'exit 0\n')


class NoTestsFound(unittest.TestCase):
    def test_every_test_preset_fails_on_a_pattern_that_matches_nothing(self):
        with open(os.path.join(ROOT, 'CMakePresets.json')) as f:
            presets = json.load(f)
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {'CMakeLists.txt': (
                'cmake_minimum_required(VERSION 3.25)\n'
                'project(fixture NONE)\n'
                'enable_testing()\n'
                'add_test(NAME one COMMAND ${CMAKE_COMMAND} -E true)\n')})
            shutil.copy(os.path.join(ROOT, 'CMakePresets.json'), root)
            self.assertTrue(presets['testPresets'])
            for preset in presets['testPresets']:
                with self.subTest(preset['name']):
                    subprocess.run([CMAKE, '--preset', preset['configurePreset']], cwd=root,
                                   check=True, capture_output=True)
                    ctest = [CTEST, '--preset', preset['name'], '-R']
                    none = subprocess.run(ctest + ['^no such test$'], cwd=root,
                                          capture_output=True, text=True)
                    self.assertNotEqual(none.returncode, 0, none.stdout + none.stderr)
                    self.assertIn('No tests were found', none.stdout + none.stderr)
                    one = subprocess.run(ctest + ['^one$'], cwd=root, capture_output=True,
                                         text=True)
                    self.assertEqual(one.returncode, 0, one.stdout + one.stderr)


class TestScriptTree(unittest.TestCase):
    """scripts/test.sh with TW_TEST_BUILD runs that tree's tests, with the
    test preset's settings, and not build/test's."""

    def run_test_sh(self, named_tests, preset_change=None):
        with tempfile.TemporaryDirectory() as root:
            shutil.copytree(HERE, os.path.join(root, 'scripts'),
                            ignore=shutil.ignore_patterns('__pycache__'))
            for check in ('check_includes.py', 'check_std_includes.py', 'check_links.py'):
                with open(os.path.join(root, 'scripts', check), 'w') as f:
                    f.write('')
            write_tool(os.path.join(root, 'scripts', 'setup.sh'), 'exit 0\n')
            write_tool(os.path.join(root, 'scripts', 'check_format.sh'), 'exit 0\n')
            write_tool(os.path.join(root, 'bin', 'cmake'), 'exit 0\n')
            with open(os.path.join(ROOT, 'CMakePresets.json')) as f:
                presets = json.load(f)
            if preset_change:
                preset_change(presets)
            with open(os.path.join(root, 'CMakePresets.json'), 'w') as f:
                json.dump(presets, f)
            # The preset's own tree, whose one test fails.
            os.makedirs(os.path.join(root, 'build', 'test'))
            with open(os.path.join(root, 'build', 'test', 'CTestTestfile.cmake'), 'w') as f:
                f.write(f'add_test(preset_tree "{shutil.which("false")}")\n')
            named = os.path.join(root, 'named')
            os.makedirs(named)
            with open(os.path.join(named, 'CTestTestfile.cmake'), 'w') as f:
                for name, text in named_tests:
                    write_tool(os.path.join(named, name), text)
                    f.write(f'add_test({name} "{os.path.join(named, name)}")\n')
            code, out = run_script(root, 'test.sh', env={'TW_TEST_BUILD': named})
            env = []
            if os.path.exists(os.path.join(named, 'seen_env')):
                with open(os.path.join(named, 'seen_env')) as f:
                    env = f.read().splitlines()
            return code, out, env

    def test_the_named_tree_runs_with_the_presets_settings(self):
        with open(os.path.join(ROOT, 'CMakePresets.json')) as f:
            preset = next(p for p in json.load(f)['testPresets'] if p['name'] == 'test')
        wanted = [f'{key}={value}' for key, value in sorted(preset['environment'].items())]
        record = ''.join(f'echo "{key}=${key}" >> "$(dirname "$0")/seen_env"\n'
                         for key in sorted(preset['environment']))

        def extra_key(presets):
            presets['testPresets'][0]['filter'] = {'include': {'name': 'x'}}

        cases = [
            ('its tests run', [('named_tree', record)], None, 0, ['named_tree'], wanted),
            ('a failing test shows its output', [('named_tree', 'echo its own words\nexit 1\n')],
             None, 1, ['its own words'], []),
            ('no tests', [], None, 1, ['No tests were found'], []),
            ('a setting the script does not pass on', [('named_tree', record)], extra_key, 1,
             ['has filter, which this script does not pass on'], []),
        ]
        for name, tests, change, code, said, env in cases:
            with self.subTest(name):
                got, out, seen = self.run_test_sh(tests, change)
                self.assertEqual(bool(got), bool(code), out)
                for text in said:
                    self.assertIn(text, out)
                self.assertNotIn('preset_tree', out)
                self.assertEqual(seen, env, out)


class ReleaseScript(unittest.TestCase):
    JOURNEY = 'Journey.FromStartToExit'

    def run_release(self, ctest_tests, journey_lines):
        with tempfile.TemporaryDirectory() as root:
            script_tree(root, 'test_release.sh')
            build = os.path.join(root, 'build')
            os.makedirs(build)
            if ctest_tests:
                with open(os.path.join(build, 'CTestTestfile.cmake'), 'w') as f:
                    for name in ctest_tests:
                        f.write(f'add_test([=[{name}]=] "{shutil.which("true")}")\n')
            fake_gtest(os.path.join(build, 'tests', 'source', 'app', 'test_tintwell_app'),
                       journey_lines)
            return run_script(root, 'test_release.sh', env={'TW_RELEASE_TEST_BUILD': build})

    def test_it_passes_only_when_both_runs_ran_their_tests(self):
        cases = [
            ('all ran', ['test_fk/0', 'test_chrel/0'], [passed(self.JOURNEY)], 0, ''),
            ('no engine tests', [], [passed(self.JOURNEY)], None, 'No tests were found'),
            ('no engine tests matched', ['test_other/0'], [passed(self.JOURNEY)], None,
             'No tests were found'),
            ('the journey skipped', ['test_fk/0'], [skipped(self.JOURNEY)], 1,
             f'{self.JOURNEY} did not run and pass'),
            ('no journey', ['test_fk/0'], ['[  PASSED  ] 0 tests.'], 1,
             f'{self.JOURNEY} did not run and pass'),
        ]
        for name, tests, journey, code, said in cases:
            with self.subTest(name):
                got, out = self.run_release(tests, journey)
                if code is None:
                    self.assertNotEqual(got, 0, out)
                else:
                    self.assertEqual(got, code, out)
                self.assertIn(said, out)


class ValgrindScript(unittest.TestCase):
    REDUCED = 'RenderRealData.AReducedRenderOfTheChart'
    FULL = 'RenderRealData.AFullSizeRenderOfTheChart'
    PROFILE = 'RenderRealData.AReducedRenderThroughAProfileWithAHueSatMap'

    def run_valgrind(self, lines, code=0):
        with tempfile.TemporaryDirectory() as root:
            script_tree(root, 'valgrind_render.sh')
            # valgrind's options, then the program it runs.
            write_tool(os.path.join(root, 'bin', 'valgrind'),
                       'while [ "${1#--}" != "$1" ]; do shift; done\nexec "$@"\n')
            build = os.path.join(root, 'build')
            fake_gtest(os.path.join(build, 'tests', 'fk', 'test_fk'), lines, code)
            return run_script(root, 'valgrind_render.sh', [build])

    def test_it_passes_only_when_every_render_ran_and_passed(self):
        all_passed = [passed(self.REDUCED), passed(self.FULL), passed(self.PROFILE)]
        cases = [
            ('all passed', all_passed, 0, 0, ''),
            ('one skipped', [passed(self.REDUCED), skipped(self.FULL), passed(self.PROFILE)], 0,
             1, f'{self.FULL} did not run and pass'),
            ('the profile render skipped', [passed(self.REDUCED), passed(self.FULL),
                                            skipped(self.PROFILE)], 0, 1,
             f'{self.PROFILE} did not run and pass'),
            ('the profile render missing', [passed(self.REDUCED), passed(self.FULL)], 0, 1,
             f'{self.PROFILE} did not run and pass'),
            ('all skipped', [skipped(self.REDUCED), skipped(self.FULL), skipped(self.PROFILE)],
             0, 1, f'{self.REDUCED} did not run and pass'),
            ('none matched', ['[==========] 0 tests from 0 test suites ran.',
                              '[  PASSED  ] 0 tests.'], 0, 1,
             f'{self.REDUCED} did not run and pass'),
            ('one failed', [passed(self.REDUCED), f'[  FAILED  ] {self.FULL} (9 ms)',
                            passed(self.PROFILE)], 1, 1, ''),
        ]
        for name, lines, exit_code, code, said in cases:
            with self.subTest(name):
                got, out = self.run_valgrind(lines, exit_code)
                self.assertEqual(got, code, out)
                self.assertIn(said, out)


def test_outputs(out):
    """{test: (its own output, 'OK' | 'FAILED' | 'SKIPPED')} of a
    GoogleTest run's output."""
    found = {}
    for m in re.finditer(r'^\[ RUN      \] (\S+)$(.*?)^\[ +(OK|FAILED|SKIPPED) +\] \1 \(',
                         out, re.M | re.S):
        found[m.group(1)] = (m.group(2), m.group(3))
    return found


def modules_reading_shared_data():
    """The modules some of whose test files (tests/<module folder>/, not a
    folder of another module below it) name the shared folder."""
    with open(os.path.join(ROOT, 'cmake', 'modules.cmake')) as f:
        table = check_includes.Table(f.read())
    found = set()
    for dirpath, _, files in os.walk(os.path.join(ROOT, 'tests')):
        for name in files:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, os.path.join(ROOT, 'tests')).replace(os.sep, '/')
            module = table.owner(rel)
            if module and name.endswith(('.cpp', '.h')):
                with open(path, errors='replace') as f:
                    if 'TW_SHARED_DATA_DIR' in f.read():
                        found.add(module)
    return found


class HiddenSharedData(unittest.TestCase):
    def test_every_module_reading_the_shared_data_has_its_program(self):
        self.assertEqual(modules_reading_shared_data(),
                         {'dng', 'chrel', 'mxjpeg', 'fk', 'ormund_pixmaps', 'source',
                          'tintwell_app'})
        programs = [p for p in os.environ.get('TW_HIDDEN_DATA_TESTS', '').split(os.pathsep) if p]
        if not programs and os.environ.get('CI') != 'true':
            self.skipTest('TW_HIDDEN_DATA_TESTS names no test program (ctest sets it)')
        self.assertEqual(sorted(os.path.basename(p) for p in programs),
                         sorted(f'test_{m}_hidden_data' for m in modules_reading_shared_data()))

    def test_real_data_tests_fail_in_ci_and_skip_elsewhere(self):
        programs = [p for p in os.environ.get('TW_HIDDEN_DATA_TESTS', '').split(os.pathsep) if p]
        hidden = os.environ.get('TW_HIDDEN_DATA_DIR', '')
        if not programs or not hidden:
            if os.environ.get('CI') == 'true':
                self.fail('TW_HIDDEN_DATA_TESTS or TW_HIDDEN_DATA_DIR is not set')
            self.skipTest('TW_HIDDEN_DATA_TESTS names no test program (ctest sets it)')
        self.assertFalse(os.path.exists(hidden), hidden)
        env = {k: v for k, v in os.environ.items() if k != 'CI' and not k.startswith('GTEST_')}
        for program in programs:
            runs = {}
            for ci in ('true', None):
                done = subprocess.run([program, '--gtest_color=no'], capture_output=True,
                                      text=True, cwd=ROOT,
                                      env=dict(env, **({'CI': ci} if ci else {})))
                runs[ci] = (done.returncode, done.stdout + done.stderr)
            with self.subTest(os.path.basename(program)):
                code, out = runs['true']
                tests = test_outputs(out)
                failed = [t for t, (_, result) in tests.items() if result == 'FAILED']
                self.assertEqual(code, 1, out)
                self.assertTrue(failed, out)
                # Each failure is the gate's, naming the folder: a test that
                # read what it lacked, or computed on nothing, fails otherwise.
                for test in failed:
                    said = tests[test][0]
                    self.assertIn(hidden + '/', said, test)
                    self.assertIn('CI must have it)', said, test)
                code, out = runs[None]
                alone = test_outputs(out)
                self.assertEqual(code, 0, out)
                self.assertEqual([t for t, (_, r) in alone.items() if r == 'FAILED'], [], out)
                self.assertEqual(set(alone), set(tests), out)
                # Without CI each of them skips, naming the folder, or goes
                # on with what it makes itself.
                for test in failed:
                    said, result = alone[test]
                    if result == 'SKIPPED':
                        self.assertIn(hidden + '/', said, test)


def path_without(tool, folder):
    """A PATH of one folder, `folder`, holding links to everything on the
    PATH but `tool`."""
    for entry in os.environ['PATH'].split(os.pathsep):
        if not os.path.isdir(entry):
            continue
        for name in os.listdir(entry):
            link = os.path.join(folder, name)
            if name != tool and not os.path.lexists(link):
                os.symlink(os.path.join(entry, name), link)
    return folder


class HiddenTool(unittest.TestCase):
    NAMED = '(skipped outside CI; CI must have it)'
    # (program, test, the tool it needs)
    GATES = [
        ('test_fk', 'FkReadImage.FilesRewrittenByTiffcpDecodeToTheOriginal', 'tiffcp'),
        ('test_source', 'RecipeExport.AnUneditedExportKeepsTheBasesEncodingTags', 'exiftool'),
        ('test_tintwell_app', 'ProfileCommands.ExportWritesTheRecipesProfileUnderTheChosenName',
         'exiftool'),
    ]

    def test_a_test_without_its_tool_fails_in_ci_and_skips_elsewhere(self):
        programs = {os.path.basename(p): p
                    for p in os.environ.get('TW_TOOL_GATE_TESTS', '').split(os.pathsep) if p}
        env = {k: v for k, v in os.environ.items() if k != 'CI' and not k.startswith('GTEST_')}
        for name, test, tool in self.GATES:
            with self.subTest(test):
                if name not in programs:
                    if os.environ.get('CI') == 'true':
                        self.fail(f'TW_TOOL_GATE_TESTS names no {name}')
                    self.skipTest(f'TW_TOOL_GATE_TESTS names no {name} (ctest sets it)')
                with tempfile.TemporaryDirectory() as folder:
                    path = path_without(tool, folder)
                    for ci in ('true', None):
                        done = subprocess.run(
                            [programs[name], '--gtest_color=no', '--gtest_filter=' + test],
                            capture_output=True, text=True, cwd=ROOT,
                            env=dict(env, PATH=path, **({'CI': ci} if ci else {})))
                        out = done.stdout + done.stderr
                        if ci:
                            self.assertEqual(done.returncode, 1, out)
                            self.assertIn(f'[  FAILED  ] {test} (', out)
                            self.assertIn(f'{tool} is not installed {self.NAMED}', out)
                        elif f'[  SKIPPED ] {test} (' in out and '\nno /' in out:
                            self.skipTest(f'{test} lacks a file it reads: {out}')
                        else:
                            self.assertEqual(done.returncode, 0, out)
                            self.assertIn(f'[  SKIPPED ] {test} (', out)
                            self.assertIn(f'{tool} is not installed', out)
                            self.assertNotIn(self.NAMED, out)


if __name__ == '__main__':
    unittest.main()
