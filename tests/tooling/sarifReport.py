#!/usr/bin/env python3
"""quellon-grid check --format sarif as code scanning reads it: over a tree of levels with every
problem code, the note for problems left out, a file that cannot be opened, one larger than the
tool reads, names with spaces, non-ASCII letters, bytes that are not UTF-8 and characters URIs
reserve, an absolute path and standard input. The log is checked by Microsoft's validator
(sarif-multitool validate, installed by scripts/deps.sh) and against the SARIF 2.1.0 schema it
ships, with jsonschema: the validator says nothing at all of a log with a value outside the
schema that its reader takes (a level "fatal", a line 0), so both run. Then the results are held against check's own JSON list
of the same run: the same problems in the same order, each with its rule, level, message and
place, its URI leading back to the file's bytes.

The validator's rule that fetches every URI of the log is turned off: the test needs no network.

usage: sarifReport.py --grid-tool <quellon-grid> --validator <Sarif.Multitool>
"""

import argparse
import copy
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

import reportLevels

# A policy for the validator: every rule but the one that asks the network for each URI.
OFFLINE_POLICY = """<?xml version="1.0" encoding="utf-8"?>
<Properties>
  <Properties Key="SARIF2006.UrisShouldBeReachable.Options">
    <Property Key="RuleEnabled" Value="Disabled" />
  </Properties>
</Properties>
"""
# What the validator says of that policy, which is no finding of the log.
POLICY_NOTICE = "WRN999.RuleExplicitlyDisabled"


class Failure(Exception):
    pass


def validator_findings(validator, log_path, policy):
    """The validator's errors and warnings about the log: its lines with ': error ' or
    ': warning ' (its exit status is 0 either way)."""
    result = subprocess.run([validator, "validate", log_path, "--config", policy],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=300)
    if "Analysis completed successfully" not in result.stdout:
        raise Failure(f"the validator did not finish:\n{result.stdout}")
    return [line for line in result.stdout.splitlines()
            if re.search(r": (error|warning) ", line) and POLICY_NOTICE not in line]


def schema_errors(schema, log):
    import jsonschema
    validator = jsonschema.validators.validator_for(schema)(schema)
    return [f"{'/'.join(map(str, e.absolute_path))}: {e.message}"
            for e in validator.iter_errors(log)]


def check_results(log, listed, root, version):
    failures = []
    expect = lambda what, got, wanted: got == wanted or failures.append(
        f"{what}: {got!r}, expected {wanted!r}")
    expect("version", log.get("version"), "2.1.0")
    expect("$schema", log.get("$schema"), "https://json.schemastore.org/sarif-2.1.0.json")
    expect("runs", len(log.get("runs", [])), 1)
    run = log["runs"][0]
    driver = run["tool"]["driver"]
    expect("driver name", driver.get("name"), "quellon-grid")
    expect("driver version", driver.get("version"), version)
    expect("driver informationUri", driver.get("informationUri"), "https://quellon.example")
    expect("columnKind", run.get("columnKind"), "unicodeCodePoints")
    rules = driver["rules"]
    ids = [rule["id"] for rule in rules]
    expect("rules named once each", len(set(ids)), len(ids))
    for rule in rules:
        for text in ("shortDescription", "fullDescription", "help"):
            if not rule.get(text, {}).get("text"):
                failures.append(f"rule {rule['id']} has no {text}")
    levels = {rule["id"]: rule["defaultConfiguration"]["level"] for rule in rules}
    expect("broken-two-cell-brick's default level", levels.get("broken-two-cell-brick"), "error")
    expect("duplicate-cell's default level", levels.get("duplicate-cell"), "warning")
    expect("more-problems' default level", levels.get("more-problems"), "note")
    # The tree holds every code, so every rule has results, and no result lacks a rule.
    reported = {code for codes in reportLevels.expected_codes(root).values() for code in codes}
    expect("the rules", sorted(ids), sorted(reported))

    results = run["results"]
    expect("results", len(results), len(listed))
    for result, (file, line, column, severity, code, message) in zip(results, listed):
        where = f"{file!r}:{line}:{column} {code}"
        expect(f"{where} ruleId", result["ruleId"], code)
        expect(f"{where} ruleIndex", ids[result["ruleIndex"]], code)
        expect(f"{where} level", result["level"], "note" if severity == "note" else severity)
        text = result["message"]["text"]
        if not text.startswith(message):
            failures.append(f"{where} message {text!r}, expected {message!r}")
        (location,) = result["locations"]
        physical = location["physicalLocation"]
        artifact = physical["artifactLocation"]
        if file == b"<stdin>":
            if "uri" in artifact:
                failures.append(f"{where}: standard input given the URI {artifact['uri']!r}")
            expect(f"{where} description", artifact.get("description", {}).get("text"),
                   "standard input")
        else:
            uri = artifact["uri"]
            parts = urllib.parse.urlsplit(uri)
            if file.startswith(b"/"):
                expect(f"{where} scheme", parts.scheme, "file")
                path = urllib.parse.unquote_to_bytes(parts.path)
            else:
                expect(f"{where} scheme of {uri!r}", parts.scheme, "")
                expect(f"{where} query and fragment of {uri!r}", parts.query + parts.fragment,
                       "")
                path = urllib.parse.unquote_to_bytes(uri)
            expect(f"{where} file of {uri!r}", path, file)
        region = physical.get("region", {})
        expect(f"{where} startLine", region.get("startLine"), line or 1)
        expect(f"{where} startColumn", region.get("startColumn"), column)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grid-tool", required=True)
    parser.add_argument("--validator", required=True)
    args = parser.parse_args()
    if not os.access(args.validator, os.X_OK):
        print(f"FAIL: no SARIF validator at {args.validator}: run scripts/deps.sh, which "
              "installs it with npm")
        return 1
    version = subprocess.run([args.grid_tool, "--version"], stdout=subprocess.PIPE, text=True,
                             check=True).stdout.split()[1]
    with open(os.path.join(os.path.dirname(os.path.realpath(args.validator)),
                           "sarif-2.1.0.json")) as f:
        schema = json.load(f)

    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "work")
        reportLevels.make_tree(root)
        status, out, err = reportLevels.check(args.grid_tool, root, "sarif")
        listed = reportLevels.problems(args.grid_tool, root)
        failures = []
        if status != 1:
            failures.append(f"status {status}, expected 1; standard error:\n{err}")
        log = json.loads(out)
        log_path = os.path.join(tmp, "check.sarif")
        with open(log_path, "wb") as f:
            f.write(out)
        policy = os.path.join(tmp, "offline.xml")
        with open(policy, "w") as f:
            f.write(OFFLINE_POLICY)

        failures += [f"validator: {line}" for line in
                     validator_findings(args.validator, log_path, policy)]
        failures += [f"schema: {error}" for error in schema_errors(schema, log)]
        failures += check_results(log, listed, root, version)

        # The checks see faults. The schema: a level it does not have, a line 0 (which leave
        # the validator silent, having read nothing). The validator: a result without its place.
        broken = copy.deepcopy(log)
        broken["runs"][0]["results"][0]["level"] = "fatal"
        broken["runs"][0]["results"][1]["locations"][0]["physicalLocation"]["region"][
            "startLine"] = 0
        if len(schema_errors(schema, broken)) != 2:
            failures.append("the schema check missed a fault")
        placeless = copy.deepcopy(log)
        del placeless["runs"][0]["results"][2]["locations"][0]["physicalLocation"]["region"]
        placeless_path = os.path.join(tmp, "placeless.sarif")
        with open(placeless_path, "w") as f:
            json.dump(placeless, f)
        if not validator_findings(args.validator, placeless_path, policy):
            failures.append("the validator found nothing in a result without its place")

    if failures:
        for failure in failures:
            print(f"FAIL: {failure}")
        return 1
    print(f"PASS: {len(log['runs'][0]['results'])} results, "
          f"{len(log['runs'][0]['tool']['driver']['rules'])} rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
