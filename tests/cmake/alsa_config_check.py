#!/usr/bin/env python3
"""Checks which tests of a CTest tree read the tests' own ALSA configuration.

Every test of a program that starts the whole application (the shell and view test programs,
and the LV2 host's tests of the program on a card) must set ALSA_CONFIG_PATH to the configuration
file, which must exist; no other test may set it (the platform audio tests write their own,
and the test of the machine's sound card skips where the variable is set). Reads the tree's
tests as `ctest --show-only=json-v1` prints them.
Usage: alsa_config_check.py <ctest> <build tree>
"""
import json
import os
import re
import subprocess
import sys
import tempfile

OWN = re.compile(r"/((shell|views)_\w+|lv2host_(card|rc))_tests$")


def alsa_settings(test):
    """The ALSA_CONFIG_PATH settings of a test's environment, as 'set:<path>' or '=<value>'."""
    found = []
    for prop in test.get("properties", []):
        values = prop["value"] if isinstance(prop["value"], list) else [prop["value"]]
        for value in values:
            if prop["name"] == "ENVIRONMENT" and value.startswith("ALSA_CONFIG_PATH="):
                found.append(value[len("ALSA_CONFIG_PATH"):])
            elif prop["name"] == "ENVIRONMENT_MODIFICATION" and value.startswith("ALSA_CONFIG_PATH="):
                found.append(value[len("ALSA_CONFIG_PATH="):])
    return found


def main():
    ctest, tree = sys.argv[1], sys.argv[2]
    # Listed through a folder of its own that names the tree: CTest writes the log of a listing
    # (an empty Testing/Temporary/LastTest.log) into the folder it is given, and this check runs
    # inside the tree's own suite, whose log scripts/ci-times reads afterwards.
    with tempfile.TemporaryDirectory() as view:
        with open(os.path.join(view, "CTestTestfile.cmake"), "w") as f:
            f.write('subdirs("%s")\n' % os.path.abspath(tree))
        listing = subprocess.run([ctest, "--test-dir", view, "--show-only=json-v1"],
                                 check=True, capture_output=True, text=True).stdout
    faults, own, others = [], 0, 0
    for test in json.loads(listing)["tests"]:
        program = (test.get("command") or [""])[0]
        settings = alsa_settings(test)
        if OWN.search(program):
            own += 1
            if len(settings) != 1 or not settings[0].startswith("set:") or not os.path.isfile(settings[0][4:]):
                faults.append(f"{test['name']} ({os.path.basename(program)}) does not read the tests' ALSA configuration: {settings}")
        else:
            others += 1
            if settings:
                faults.append(f"{test['name']} ({os.path.basename(program)}) sets ALSA_CONFIG_PATH: {settings}")
    if own == 0 or others == 0:
        faults.append(f"the tree lists {own} shell and view tests and {others} others")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{own} shell and view tests read the tests' ALSA configuration; {others} others do not")
    return 0


if __name__ == "__main__":
    sys.exit(main())
