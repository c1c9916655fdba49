"""Reads network files with pandas and networkx, as an analyst would, and checks expectations.

usage: check_network_files.py FOLDER EXPECTATIONS.json

The expectations:
  "csv": [{"file": "alters.csv", "options": {...read_csv keywords...},
           "shape": [rows, columns], "columns": [...], "dtypes": {column: "int64"},
           "unique": [column, ...],
           "cells": [{"where": {column: value}, "column": c, "equals": value}],
           "counts": [{"where": {column: value}, "rows": n}]}]
  "graphs": {egoID: {"nodes": n, "edges": m, "density": d, "degrees": {node: k},
                     "graph": {attribute: value}, "node": {node: {attribute: value}},
                     "absent": {node: [attribute, ...]}}}
Every CSV file is read with pandas' default options unless "options" says otherwise. Prints
each mismatch and exits 1 when there is any.
"""

import json
import math
import os
import sys

import networkx as nx
import pandas as pd

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def plain(value):
    """A cell as a plain Python value: None for a missing one."""
    if value is None:
        return None
    try:
        if pd.isna(value):
            return None
    except (TypeError, ValueError):
        pass
    if hasattr(value, "item"):
        return value.item()
    return value


def rows_where(frame, where):
    mask = pd.Series(True, index=frame.index)
    for column, value in where.items():
        mask &= frame[column] == value
    return frame[mask]


def check_csv(folder, expected):
    name = expected["file"]
    frame = pd.read_csv(os.path.join(folder, name), **expected.get("options", {}))
    label = name + (" " + json.dumps(expected["options"]) if "options" in expected else "")
    if "shape" in expected:
        check(list(frame.shape) == expected["shape"],
              f"{label}: shape {list(frame.shape)}, expected {expected['shape']}")
    if "columns" in expected:
        check(list(frame.columns) == expected["columns"],
              f"{label}: columns {list(frame.columns)}, expected {expected['columns']}")
    for column, dtype in expected.get("dtypes", {}).items():
        actual = str(frame[column].dtype) if column in frame else "(missing)"
        check(actual == dtype, f"{label}: {column} is {actual}, expected {dtype}")
    for column in expected.get("unique", []):
        check(frame[column].is_unique, f"{label}: {column} repeats a value")
    for cell in expected.get("cells", []):
        found = rows_where(frame, cell["where"])
        if len(found) != 1:
            failures.append(f"{label}: {len(found)} rows where {cell['where']}, expected 1")
            continue
        actual = plain(found.iloc[0][cell["column"]])
        check(actual == cell["equals"],
              f"{label}: {cell['column']} where {cell['where']} is {actual!r}, "
              f"expected {cell['equals']!r}")
    for count in expected.get("counts", []):
        found = rows_where(frame, count["where"])
        check(len(found) == count["rows"],
              f"{label}: {len(found)} rows where {count['where']}, expected {count['rows']}")


def check_graph(folder, ego, expected):
    path = os.path.join(folder, f"network-{ego}.graphml")
    graph = nx.read_graphml(path)
    label = os.path.basename(path)
    check(graph.is_directed() and not graph.is_multigraph(),
          f"{label}: not a simple directed graph")
    if "nodes" in expected:
        check(graph.number_of_nodes() == expected["nodes"],
              f"{label}: {graph.number_of_nodes()} nodes, expected {expected['nodes']}")
    if "edges" in expected:
        check(graph.number_of_edges() == expected["edges"],
              f"{label}: {graph.number_of_edges()} edges, expected {expected['edges']}")
    if "density" in expected:
        density = nx.density(graph)
        check(math.isclose(density, expected["density"]),
              f"{label}: density {density}, expected {expected['density']}")
    if "degrees" in expected:
        degrees = dict(graph.degree())
        check(degrees == expected["degrees"], f"{label}: degrees {degrees}, expected {expected['degrees']}")
    for attribute, value in expected.get("graph", {}).items():
        actual = graph.graph.get(attribute)
        check(actual == value, f"{label}: graph {attribute} is {actual!r}, expected {value!r}")
    for node, attributes in expected.get("node", {}).items():
        for attribute, value in attributes.items():
            actual = graph.nodes[node].get(attribute) if node in graph else "(no node)"
            check(actual == value,
                  f"{label}: node {node} {attribute} is {actual!r}, expected {value!r}")
    for node, attributes in expected.get("absent", {}).items():
        for attribute in attributes:
            check(node in graph and attribute not in graph.nodes[node],
                  f"{label}: node {node} has {attribute}")


def main():
    folder, expectations = sys.argv[1], sys.argv[2]
    with open(expectations, encoding="utf-8") as f:
        expected = json.load(f)
    for csv_spec in expected.get("csv", []):
        check_csv(folder, csv_spec)
    for ego, graph_spec in expected.get("graphs", {}).items():
        check_graph(folder, ego, graph_spec)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
