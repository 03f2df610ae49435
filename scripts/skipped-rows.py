#!/usr/bin/env python3
"""Tells which test rows did not run: those that skipped themselves (GTEST_SKIP), grouped by the
reason each gave, and those disabled, read from GoogleTest's XML reports (GTEST_OUTPUT=xml:dir/).

Usage: skipped-rows.py TITLE=FOLDER...
Each folder holds the reports of one run, one file per test program, and gets a part of its own
under its title. Exits 1 when a folder holds no report or a report cannot be read, as their skips
would go unseen."""

import os
import sys
import xml.etree.ElementTree as ElementTree

DISABLED = "disabled, never run"


def reason_of(testcase):
    """The skip's message, on one line, without the "file:line" line GoogleTest puts first."""
    skipped = testcase.find("skipped")
    lines = (skipped.get("message", "") if skipped is not None else "").split("\n")[1:]
    return " ".join(line.strip() for line in lines if line.strip()) or "(no reason given)"


def read_folder(folder):
    """Of one folder's reports: how many rows ran (the skipped ones among them), the rows that did
    not run as {reason: ["program  row"]}, and the reports that cannot be read."""
    ran = 0
    skipped = {}
    unreadable = []
    names = sorted(n for n in os.listdir(folder) if n.endswith(".xml")) if os.path.isdir(folder) else []
    for name in names:
        program = name[: -len(".xml")]
        try:
            # GoogleTest writes a parameter's bytes as they are, which need not be UTF-8.
            with open(os.path.join(folder, name), "rb") as report:
                root = ElementTree.fromstring(report.read().decode("utf-8", "replace").encode("utf-8"))
        except (ElementTree.ParseError, OSError) as error:
            unreadable.append("%s (%s)" % (name, error))
            continue
        for testcase in root.iter("testcase"):
            row = "%s  %s.%s" % (program, testcase.get("classname", "?"), testcase.get("name", "?"))
            if testcase.get("status") == "notrun":
                skipped.setdefault(DISABLED, []).append(row)
                continue
            ran += 1
            failed = testcase.find("failure") is not None or testcase.find("error") is not None
            if not failed and (testcase.get("result") == "skipped" or testcase.find("skipped") is not None):
                skipped.setdefault(reason_of(testcase), []).append(row)
    return ran, skipped, unreadable, len(names)


def main(arguments):
    if not arguments or any("=" not in a for a in arguments):
        sys.stderr.write("usage: skipped-rows.py TITLE=FOLDER...\n")
        return 2
    status = 0
    tally = []
    for argument in arguments:
        title, folder = argument.split("=", 1)
        ran, skipped, unreadable, reports = read_folder(folder)
        disabled = len(skipped.get(DISABLED, []))
        count = sum(len(rows) for rows in skipped.values()) - disabled
        if reports == 0:
            # The programs ran without writing their reports: what they skipped would go unseen.
            print("%s: no test reports in %s" % (title, folder))
            status = 1
        elif len(unreadable) < reports and not skipped:
            print("%s: none of %d test rows was skipped" % (title, ran))
        elif skipped:
            print("%s: %d of %d test rows were skipped%s:" %
                  (title, count, ran, ", %d disabled" % disabled if disabled else ""))
            for reason, rows in skipped.items():
                print("  %s:" % reason)
                for row in rows:
                    print("    %s" % row)
        if reports > len(unreadable):
            tally.append("%d of %d in %s%s" % (count, ran, title, " (%d disabled)" % disabled if disabled else ""))
        for report in unreadable:
            print("%s: cannot read the report %s" % (title, report))
            status = 1
    # The list can be long (a normal user skips every row that needs root): its count closes it.
    if tally:
        print("Test rows skipped: %s" % ", ".join(tally))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
