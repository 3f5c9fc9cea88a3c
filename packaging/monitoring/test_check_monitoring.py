"""The monitoring checks find what they are there to find."""

import copy
import os
import unittest

from check_monitoring import (dashboard_findings, rule_expressions, rules_findings, series_names_in, series_types,
                              strict_json)
from scrape_test import counters_gone_down

HERE = os.path.dirname(os.path.abspath(__file__))

EXPOSITION = """# HELP velmora_show_state 1 for the state the show is in.
# TYPE velmora_show_state gauge
velmora_show_state{state="stopped"} 1
# HELP velmora_presentations_total Presentations.
# TYPE velmora_presentations_total counter
# HELP velmora_presentation_duration_seconds Duration.
# TYPE velmora_presentation_duration_seconds summary
velmora_presentation_duration_seconds_sum 0
velmora_presentation_duration_seconds_count 0
velmora_untyped_sample 3
"""

KNOWN = series_types(EXPOSITION)


def with_expression(dashboard, expr):
    changed = copy.deepcopy(dashboard)
    next(p for p in changed["panels"] if p["type"] != "row")["targets"][0]["expr"] = expr
    return changed


class SeriesOfTheExposition(unittest.TestCase):
    def test_types_samples_and_families_without_samples(self):
        self.assertEqual(KNOWN, {
            "velmora_show_state": "gauge",
            "velmora_presentations_total": "counter",
            "velmora_presentation_duration_seconds_sum": "summary",
            "velmora_presentation_duration_seconds_count": "summary",
            "velmora_untyped_sample": "untyped",
        })


class NamesInExpressions(unittest.TestCase):
    def test_series_not_labels_functions_or_strings(self):
        cases = [
            ('sum by (language) (increase(velmora_presentations_total{instance=~"$instance"}[1h]))',
             {"velmora_presentations_total"}),
            ('time() - node_textfile_mtime_seconds{file=~".*velmora.prom"} > 60', {"node_textfile_mtime_seconds"}),
            ('up{job="velmora_x"} == 0', set()),
            ("velmora_a / velmora_b_total > 0 and on(instance) velmora_c", {"velmora_a", "velmora_b_total",
                                                                          "velmora_c"}),
            ("not_velmora_a", set()),
        ]
        for expr, names in cases:
            with self.subTest(expr=expr):
                self.assertEqual(series_names_in(expr), names)


class Dashboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(HERE, "velmora-dashboard.json"), encoding="utf-8") as shipped:
            cls.dashboard = strict_json(shipped.read())
        names = {n for p in cls.dashboard["panels"] for t in p.get("targets", []) for n in series_names_in(t["expr"])}
        cls.known = {name: "gauge" for name in names if name.startswith("velmora_")}

    def test_the_shipped_dashboard_passes_with_its_own_names(self):
        self.assertEqual(dashboard_findings(self.dashboard, self.known), [])

    def test_findings(self):
        no_instance_variable = copy.deepcopy(self.dashboard)
        no_instance_variable["templating"]["list"] = [v for v in no_instance_variable["templating"]["list"]
                                                      if v["name"] != "instance"]
        old_schema = copy.deepcopy(self.dashboard)
        old_schema["schemaVersion"] = 35
        other_source = copy.deepcopy(self.dashboard)
        other_source["panels"][1]["datasource"] = {"type": "prometheus", "uid": "P1809F7CD0C75ACF3"}
        cases = [
            ("unknown series", with_expression(self.dashboard, 'velmora_nothing{instance=~"$instance"}'),
             "velmora_nothing is not a series the console writes"),
            ("other node_exporter series", with_expression(self.dashboard, 'node_load1{instance=~"$instance"}'),
             "node_load1 is not a series the console writes"),
            ("no $instance", with_expression(self.dashboard, "velmora_show_state"), "not filtered by $instance"),
            ("unknown variable", with_expression(self.dashboard, 'velmora_show_state{instance=~"$instance", x="$x"}'),
             "a variable that is not known"),
            ("no instance variable", no_instance_variable, "no instance variable"),
            ("old schema", old_schema, "schemaVersion 35"),
            ("fixed datasource", other_source, "not ${datasource}"),
        ]
        for what, dashboard, finding in cases:
            with self.subTest(what):
                found = dashboard_findings(dashboard, self.known)
                self.assertTrue(any(finding in f for f in found), found)

    def test_strict_json(self):
        for text in ('{"a": 1, "a": 2}', '{"a": NaN}', '{"a": Infinity}', '{"a": 1,}'):
            with self.subTest(text), self.assertRaises(ValueError):
                strict_json(text)
        self.assertEqual(strict_json('{"a": [1, {"b": null}]}'), {"a": [1, {"b": None}]})


RULES = """groups:
  - name: velmora
    rules:
      # velmora_show_state, in a comment
      - alert: Good
        expr: velmora_show_state{state="halted"} == 1
        for: 1m
        labels:
          severity: critical
        annotations:
          summary: "{{ $labels.instance }}"
          description: >-
            halted
      - alert: Bad
        expr: |
          velmora_gone == 0
          and on(instance) node_textfile_mtime_seconds
        labels:
          team: museum
        annotations:
          description: "velmora_other_gone"
"""


class Rules(unittest.TestCase):
    def test_expressions_on_their_line_and_in_blocks(self):
        self.assertEqual(rule_expressions(RULES), ['velmora_show_state{state="halted"} == 1',
                                                   "velmora_gone == 0 and on(instance) node_textfile_mtime_seconds"])

    def test_findings(self):
        self.assertEqual(sorted(rules_findings(RULES, KNOWN)), sorted([
            "Bad: lacks for:", "Bad: lacks a severity label", "Bad: lacks a summary",
            "Bad: its annotations do not name the exhibit ({{ $labels.instance }})",
            "velmora_gone is not a series the console writes: "
            "velmora_gone == 0 and on(instance) node_textfile_mtime_seconds",
            "velmora_other_gone (in the text) is not a series the console writes",
        ]))

    def test_the_shipped_rules_pass_with_their_own_names(self):
        with open(os.path.join(HERE, "velmora-alerts.yml"), encoding="utf-8") as shipped:
            text = shipped.read()
        names = {n for expr in rule_expressions(text) for n in series_names_in(expr)}
        self.assertEqual(len(rule_expressions(text)), 10)
        self.assertEqual(rules_findings(text, {name: "gauge" for name in names}), [])


class Counters(unittest.TestCase):
    def test_a_counter_that_goes_down_is_named_with_its_values(self):
        samples = [
            (0.5, {"velmora_lamp_lifetime_seconds_total": 9.6}),
            (1.0, {"velmora_lamp_lifetime_seconds_total": 9.6, "velmora_lamp_current_seconds": 9.6}),
            (1.5, {"velmora_lamp_current_seconds": 0}),  # being rewritten: left out
            (2.0, {"velmora_lamp_lifetime_seconds_total": 0, "velmora_lamp_current_seconds": 0}),
            (2.5, {"velmora_x_count": 3, "velmora_x_sum": 2.5}),
            (3.0, {"velmora_x_count": 3, "velmora_x_sum": 2.0}),
        ]
        # The restart at 0.8 s: the old file was still read at 1.0 s.
        self.assertEqual(counters_gone_down(samples, [0.8]), [
            "velmora_lamp_lifetime_seconds_total went down from 9.6 to 0 "
            "(samples at 1.0 s and 2.0 s, across the console's restart at 0.8 s)",
            "velmora_x_sum went down from 2.5 to 2 (samples at 2.5 s and 3.0 s)",
        ])

    def test_counters_that_stay_or_grow_pass(self):
        samples = [(t, {'velmora_presentations_total{language="1"}': t}) for t in (1.0, 1.5, 1.5, 2.0)]
        self.assertEqual(counters_gone_down(samples, []), [])


if __name__ == "__main__":
    unittest.main()
