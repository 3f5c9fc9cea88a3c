#!/usr/bin/env python3
"""Checks of the alert rules and the Grafana dashboard against the series
that the console writes.

  check_monitoring.py names     --names-program PROGRAM
  check_monitoring.py rules     --names-program PROGRAM --tools-script SCRIPT --rules FILE --rule-tests FILE
  check_monitoring.py dashboard --names-program PROGRAM --tools-script SCRIPT --dashboard FILE

PROGRAM prints the metrics file of this build (velmora_metric_names);
SCRIPT (prometheus-tools.sh) prints the folder of promtool. Exit code 0 when all is
well, 1 with every finding on standard error.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# The series of node_exporter that the rules and the dashboard may use.
NODE_EXPORTER_SERIES = {"up", "node_textfile_mtime_seconds", "node_textfile_scrape_error"}

# The samples a family of each type writes, by suffix.
FAMILY_SUFFIXES = {
    "counter": [""],
    "gauge": [""],
    "untyped": [""],
    "summary": ["_sum", "_count"],  # quantiles, when written, under the family's name
    "histogram": ["_bucket", "_sum", "_count"],
}

NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"


def series_types(exposition):
    """The series names an exposition text can hold, each with its family's
    type: from the TYPE lines (a family with no sample yet counts too) and
    from the samples. A summary's quantiles share its name."""
    types = {}
    families = {}
    for line in exposition.splitlines():
        typed = re.fullmatch(r"# TYPE (" + NAME + r") (\w+)", line)
        if typed:
            family, kind = typed.groups()
            families[family] = kind
            for suffix in FAMILY_SUFFIXES.get(kind, [""]):
                types[family + suffix] = kind
            continue
        if not line or line.startswith("#"):
            continue
        sample = re.match(NAME, line)
        if sample and sample.group(0) not in types:
            name = sample.group(0)
            family = next((f for f in families if name.startswith(f)), None)
            types[name] = families.get(family, "untyped")
    return types


def console_series(names_program):
    """The series names this build's console writes, with their types."""
    result = subprocess.run([names_program], capture_output=True, text=True, check=True)
    types = series_types(result.stdout)
    if not any(name.startswith("velmora_") for name in types):
        raise RuntimeError(f"{names_program} printed no velmora_ series:\n{result.stdout}")
    return types


def without_strings(expr):
    """A PromQL expression with its string literals emptied: a label value
    such as ".*velmora.prom" names no series."""
    return re.sub(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'|`[^`]*`', '""', expr)


def series_names_in(expr):
    """The velmora_ and node_ series an expression reads."""
    return set(re.findall(r"(?<![a-zA-Z0-9_:])((?:velmora|node)_[a-zA-Z0-9_:]*)", without_strings(expr)))


def unknown_series(expr, known):
    """Series of the expression that are neither the console's nor the
    node_exporter series allowed beside them."""
    return sorted(name for name in series_names_in(expr) if name not in known and name not in NODE_EXPORTER_SERIES)


# Grafana's variables, replaced by values of their kind for promtool's parse.
GRAFANA_VARIABLES = [
    (r"\$\{?__(?:rate_)?interval\}?", "5m"),
    (r"\$\{?__range\}?", "1d"),
    (r"\$\{?__(?:interval|range)_(?:s|ms)\}?", "300"),
    (r"\$\{?instance(?::regex|:pipe)?\}?", ".*"),
]


def as_plain_promql(expr):
    for pattern, value in GRAFANA_VARIABLES:
        expr = re.sub(pattern, value, expr)
    return expr


def promql_syntax_errors(expressions, tools):
    """promtool's parse of each (where, expression), as recording rules of
    a scratch rules file; its complaints, or nothing."""
    if not expressions:
        return []
    places = [where for where, _ in expressions]
    expressions = [expr for _, expr in expressions]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "dashboard-expressions.yml")
        with open(path, "w", encoding="utf-8") as rules:
            rules.write("groups:\n  - name: dashboard\n    rules:\n")
            for index, expr in enumerate(expressions):
                # A JSON string is a YAML double-quoted scalar.
                rules.write(f"      - record: dashboard_expression_{index}\n        expr: {json.dumps(expr)}\n")
        result = subprocess.run([os.path.join(tools, "promtool"), "check", "rules", path],
                                capture_output=True, text=True)
        if result.returncode != 0:
            output = result.stdout + result.stderr
            failed = sorted({int(n) for n in re.findall(r"dashboard_expression_(\d+)", output)})
            return [f"{places[n]}: promtool cannot parse {expressions[n]}" for n in failed] + [
                f"promtool check rules:\n{output}"]
    return []


# --- the dashboard ------------------------------------------------------------

def strict_json(text):
    """JSON as Grafana imports it, without what Python's reader forgives: a
    key twice in an object, NaN and Infinity."""

    def no_duplicates(pairs):
        keys = [key for key, _ in pairs]
        twice = sorted({key for key in keys if keys.count(key) > 1})
        if twice:
            raise ValueError(f"key {', '.join(twice)} twice in one object")
        return dict(pairs)

    def no_constant(name):
        raise ValueError(f"{name} is not JSON")

    return json.loads(text, object_pairs_hook=no_duplicates, parse_constant=no_constant)


def all_panels(panels):
    for panel in panels:
        yield panel
        yield from all_panels(panel.get("panels", []))


PROMETHEUS_DATASOURCE = {"type": "prometheus", "uid": "${datasource}"}


def dashboard_findings(dashboard, known, tools=None):
    """What is wrong with a dashboard: its structure, its datasource and
    instance variables, each query's series and (with promtool's folder)
    each query's syntax."""
    findings = []
    if not isinstance(dashboard.get("schemaVersion"), int) or dashboard["schemaVersion"] < 36:
        findings.append(f"schemaVersion {dashboard.get('schemaVersion')!r}: 36 or later needed")
    for key in ("title", "uid", "panels", "templating"):
        if key not in dashboard:
            findings.append(f"no {key}")

    variables = {v.get("name"): v for v in dashboard.get("templating", {}).get("list", [])}
    source = variables.get("datasource", {})
    if source.get("type") != "datasource" or source.get("query") != "prometheus":
        findings.append("no Prometheus datasource variable named datasource")
    instance = variables.get("instance", {})
    if instance.get("type") != "query" or instance.get("datasource") != PROMETHEUS_DATASOURCE:
        findings.append("no instance variable queried from ${datasource}")

    expressions = []  # (where, PromQL)
    query = instance.get("query")
    query = query.get("query", "") if isinstance(query, dict) else query or ""
    label_values = re.fullmatch(r"label_values\((.*),\s*instance\)", query.strip())
    if not label_values:
        findings.append(f"instance variable: {query!r} is not label_values(SERIES, instance)")
    else:
        expressions.append(("instance variable", label_values.group(1)))

    ids = set()
    for panel in all_panels(dashboard.get("panels", [])):
        title = panel.get("title", "?")
        if panel.get("id") in ids:
            findings.append(f"panel {title!r}: id {panel.get('id')} twice")
        ids.add(panel.get("id"))
        if "gridPos" not in panel:
            findings.append(f"panel {title!r}: no gridPos")
        if panel.get("type") == "row":
            continue
        if panel.get("datasource") != PROMETHEUS_DATASOURCE:
            findings.append(f"panel {title!r}: datasource {panel.get('datasource')!r}, not ${{datasource}}")
        targets = panel.get("targets", [])
        if not targets:
            findings.append(f"panel {title!r}: no query")
        for target in targets:
            where = f"panel {title!r} query {target.get('refId')}"
            if target.get("datasource", PROMETHEUS_DATASOURCE) != PROMETHEUS_DATASOURCE:
                findings.append(f"{where}: datasource {target.get('datasource')!r}, not ${{datasource}}")
            expr = target.get("expr", "")
            if not expr:
                findings.append(f"{where}: no expression")
                continue
            if "$instance" not in expr and "${instance" not in expr:
                findings.append(f"{where}: not filtered by $instance: {expr}")
            expressions.append((where, expr))

    for where, expr in expressions:
        for name in unknown_series(expr, known):
            findings.append(f"{where}: {name} is not a series the console writes: {expr}")
        plain = as_plain_promql(expr)
        if "$" in plain:
            findings.append(f"{where}: a variable that is not known: {expr}")
    if tools:
        findings += promql_syntax_errors([(where, as_plain_promql(expr)) for where, expr in expressions], tools)
    return findings


# --- the alert rules ------------------------------------------------------------

def rule_blocks(text):
    """Each alerting rule's lines, by its name. The rules file is checked
    by promtool; this only reads which keys each rule has."""
    blocks = {}
    current = None
    for line in text.splitlines():
        named = re.match(r"\s*- alert:\s*(\S+)", line)
        if named:
            current = named.group(1)
            blocks[current] = []
        elif re.match(r"\s*- (record|name):", line):
            current = None
        elif current:
            blocks[current].append(line)
    return blocks


def rule_expressions(text):
    """The expr of each rule: on its line, or the block of lines below it
    that are indented deeper."""
    expressions = []
    lines = text.splitlines()
    for index, line in enumerate(lines):
        keyed = re.match(r"(\s*)(?:- )?expr:\s*(.*)$", line)
        if not keyed:
            continue
        indent, value = len(keyed.group(1)), keyed.group(2).strip()
        if value and value[0] not in "|>":
            expressions.append(value.strip("'\""))
            continue
        block = []
        for following in lines[index + 1:]:
            if following.strip() and len(following) - len(following.lstrip()) <= indent:
                break
            block.append(following.strip())
        expressions.append(" ".join(block).strip())
    return expressions


def rules_findings(text, known):
    findings = []
    blocks = rule_blocks(text)
    if not blocks:
        findings.append("no alerting rule")
    for alert, lines in blocks.items():
        body = "\n".join(lines)
        for key, pattern in (("for:", r"^\s*for:\s*\d+[smhdwy]"), ("a severity label", r"^\s*severity:\s*\w+"),
                             ("a summary", r"^\s*summary:"), ("a description", r"^\s*description:")):
            if not re.search(pattern, body, re.MULTILINE):
                findings.append(f"{alert}: lacks {key}")
        if "$labels.instance" not in body:
            findings.append(f"{alert}: its annotations do not name the exhibit ({{{{ $labels.instance }}}})")
    expressions = rule_expressions(text)
    if len(expressions) != len(blocks):
        findings.append(f"{len(expressions)} expressions read for {len(blocks)} rules")
    unknown = set()
    for expr in expressions:
        for name in unknown_series(expr, known):
            unknown.add(name)
            findings.append(f"{name} is not a series the console writes: {expr}")
    # Comments and annotations that name one of the console's series must
    # name a real one too.
    for name in sorted(set(re.findall(r"(?<![a-zA-Z0-9_:])velmora_[a-zA-Z0-9_:]*", text)) - set(known) - unknown):
        findings.append(f"{name} (in the text) is not a series the console writes")
    return findings


def run_promtool(tools, *arguments):
    result = subprocess.run([os.path.join(tools, "promtool"), *arguments], capture_output=True, text=True)
    if result.returncode != 0:
        return [f"promtool {' '.join(arguments)}:\n{result.stdout}{result.stderr}"]
    return []


def tools_folder(script):
    """The folder of promtool and node_exporter, set up by the script."""
    result = subprocess.run([script], stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{script} could not provide promtool and node_exporter")
    return result.stdout.strip().splitlines()[-1]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["names", "rules", "dashboard"])
    parser.add_argument("--names-program", required=True)
    parser.add_argument("--tools-script")
    parser.add_argument("--rules")
    parser.add_argument("--rule-tests")
    parser.add_argument("--dashboard")
    options = parser.parse_args(argv)

    known = console_series(options.names_program)
    if options.what == "names":
        for name, kind in sorted(known.items()):
            print(name, kind)
        return 0

    tools = tools_folder(options.tools_script)
    findings = []
    if options.what == "rules":
        with open(options.rules, encoding="utf-8") as rules:
            findings += rules_findings(rules.read(), known)
        findings += run_promtool(tools, "check", "rules", options.rules)
        findings += run_promtool(tools, "test", "rules", options.rule_tests)
    else:
        with open(options.dashboard, encoding="utf-8") as dashboard:
            try:
                parsed = strict_json(dashboard.read())
            except ValueError as error:
                print(f"{options.dashboard}: not strict JSON: {error}", file=sys.stderr)
                return 1
        findings += dashboard_findings(parsed, known, tools)

    checked = options.rules if options.what == "rules" else options.dashboard
    for finding in findings:
        print(f"{checked}: {finding}", file=sys.stderr)
    if findings:
        return 1
    print(f"{checked}: every check passed; the console writes {len(known)} series")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
