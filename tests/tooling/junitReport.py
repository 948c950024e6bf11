#!/usr/bin/python3
"""quellon-grid check --format junit as CI systems read it, parsed by junitparser (Debian's
python3-junitparser, for Debian's /usr/bin/python3): over a tree of levels with every problem
code, a file that cannot be opened, one larger than the tool reads, names that XML must escape
or that are not UTF-8, and standard input. One suite named after the run, one case per level
named as check's messages name the file, a failure for each level with errors (and with
warnings under --strict) whose message counts them and whose text is the level's problems as
check --format concise prints them; a level that passes with warnings lists them in its
standard output.

usage: junitReport.py --grid-tool <quellon-grid>
"""

import argparse
import os
import re
import sys
import tempfile

import reportLevels

ERROR_CODES = {"cannot-open", "too-large", "unreadable-line", "outside-grid", "unknown-brick",
               "merge-conflict"}


def cases_of(path):
    from junitparser import JUnitXml, TestSuite
    xml = JUnitXml.fromfile(path)
    suites = [xml] if isinstance(xml, TestSuite) else list(xml)
    return xml, suites


def check_report(grid_tool, root, tmp, strict):
    from junitparser import Failure as JunitFailure
    extra = ["--strict"] if strict else []
    failures = []
    status, out, err = reportLevels.check(grid_tool, root, "junit", *extra)
    if status != 1:
        failures.append(f"status {status}, expected 1; standard error:\n{err}")
    path = os.path.join(tmp, "strict.xml" if strict else "check.xml")
    with open(path, "wb") as f:
        f.write(out)
    _, concise, _ = reportLevels.check(grid_tool, root, "concise", *extra)
    lines = concise.decode().splitlines()
    xml, suites = cases_of(path)
    if len(suites) != 1:
        return failures + [f"{len(suites)} suites, expected 1"]
    suite = suites[0]
    if suite.name != "quellon-grid check":
        failures.append(f"suite name {suite.name!r}")
    cases = list(suite)
    expected = reportLevels.expected_codes(root)
    # Every level of the tree, the sound one included, and those given beside the folder.
    levels = len(reportLevels.LEVELS) + 4
    if suite.tests != levels or len(cases) != levels:
        failures.append(f"{suite.tests} tests and {len(cases)} cases, expected {levels}")
    names = [case.name for case in cases]
    if len(set(names)) != len(names):
        failures.append(f"cases named twice: {names}")

    failed = 0
    claimed = 0
    for case in cases:
        own = [line for line in lines if line.startswith(case.name + ":")]
        claimed += len(own)
        text = "".join(line + "\n" for line in own)
        results = list(case.result)
        kinds = {re.match(r".*?: (error|warning|note): ", line).group(1) for line in own}
        fails = "error" in kinds or (strict and "warning" in kinds)
        if fails:
            failed += 1
            if len(results) != 1 or not isinstance(results[0], JunitFailure):
                failures.append(f"{case.name}: {results}, expected one failure")
                continue
            failure = results[0]
            if failure.text != text:
                failures.append(f"{case.name}: failure text {failure.text!r}, expected {text!r}")
            if not re.fullmatch(r"(\d+ errors?( and \d+ warnings?)?|\d+ warnings?)",
                                failure.message or ""):
                failures.append(f"{case.name}: failure message {failure.message!r}")
            if failure.type != ("error" if "error" in kinds else "warning"):
                failures.append(f"{case.name}: failure type {failure.type!r}")
        else:
            if results:
                failures.append(f"{case.name}: {results}, expected it to pass")
            if (case.system_out or "") != text:
                failures.append(f"{case.name}: standard output {case.system_out!r}, expected "
                                f"{text!r}")
    if claimed != len(lines):
        failures.append(f"{len(lines) - claimed} concise lines in no case")
    if suite.failures != failed or xml.failures != failed:
        failures.append(f"{suite.failures} and {xml.failures} failures counted, "
                        f"{failed} failed cases")
    should_fail = [file for file, codes in expected.items()
                   if set(codes) & ERROR_CODES or (strict and codes)]
    if failed != len(should_fail):
        failures.append(f"{failed} cases failed, expected {len(should_fail)}: {should_fail}")
    bricks = next((c for c in cases if c.name == "levels/bricks.grid"), None)
    if bricks is None or list(bricks.result)[0].message != "2 errors and 1 warning":
        failures.append("levels/bricks.grid's failure does not count 2 errors and 1 warning")
    # Named as check's messages name them: standard input, a name XML escapes, one that is not
    # UTF-8.
    for name in ["<stdin>", '"levels/50% & <more>, \\"#1\\"?.grid"',
                 '"levels/odd \\377 name.grid"']:
        if name not in names:
            failures.append(f"no case named {name}: {names}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grid-tool", required=True)
    args = parser.parse_args()
    try:
        import junitparser  # noqa: F401
    except ImportError:
        print("FAIL: junitparser is not installed for this python (Debian package "
              "python3-junitparser, for /usr/bin/python3)")
        return 1
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "work")
        reportLevels.make_tree(root)
        for strict in (False, True):
            failures += [f"{'--strict: ' if strict else ''}{f}"
                         for f in check_report(args.grid_tool, root, tmp, strict)]
    if failures:
        for failure in failures:
            print(f"FAIL: {failure}")
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
