#!/usr/bin/env python3
"""Runs ctest over a build folder with a test preset's settings.

`ctest --preset <name>` runs the tests of the preset's own build folder
whatever `--test-dir` says (CMake 3.25), so another folder built with the
same configure preset (scripts/test.sh's TW_TEST_BUILD) is run through
here. CMakePresets.json stays the one place the settings are written: each
is passed on as the ctest option or the environment variable it stands for,
and a setting this script does not know stops it rather than being dropped.

  ctest_preset.py <test preset> <build folder> [ctest arguments...]
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PRESETS = os.path.join(os.path.dirname(HERE), 'CMakePresets.json')

# What a test preset's keys become; the names and the configure preset are
# which preset, not how it runs.
KNOWN = {'name', 'displayName', 'description', 'configurePreset', 'output', 'execution',
         'environment'}
OUTPUT = {'outputOnFailure': lambda on: ['--output-on-failure'] if on else []}
EXECUTION = {
    'timeout': lambda seconds: ['--timeout', str(seconds)],
    'noTestsAction': lambda action: [] if action == 'default' else [f'--no-tests={action}'],
}


def refuse(text):
    sys.exit(f'ctest_preset.py: {text}')


def settings(name):
    """The ctest arguments and the environment of the test preset `name`."""
    with open(PRESETS) as f:
        presets = json.load(f).get('testPresets', [])
    preset = next((p for p in presets if p.get('name') == name), None)
    if preset is None:
        refuse(f'no test preset {name} in {PRESETS}')
    args, env = [], dict(os.environ)
    for key in preset:
        if key not in KNOWN:
            refuse(f'the test preset {name} has {key}, which this script does not pass on')
    for group, table in (('output', OUTPUT), ('execution', EXECUTION)):
        for key, value in preset.get(group, {}).items():
            if key not in table:
                refuse(f'the test preset {name} has {group}.{key}, which this script does not '
                       'pass on')
            args += table[key](value)
    for key, value in preset.get('environment', {}).items():
        if value is None:
            env.pop(key, None)
        elif '$' in value:
            refuse(f'the test preset {name} sets {key} with a macro, which this script does not '
                   'expand')
        else:
            env[key] = value
    return args, env


def main():
    if len(sys.argv) < 3:
        refuse('usage: ctest_preset.py <test preset> <build folder> [ctest arguments...]')
    args, env = settings(sys.argv[1])
    command = ['ctest', '--test-dir', sys.argv[2], *args, *sys.argv[3:]]
    os.execvpe(command[0], command, env)


if __name__ == '__main__':
    main()
