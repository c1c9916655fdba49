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


def check_csv(folder, spec):
    name = spec["file"]
    frame = pd.read_csv(os.path.join(folder, name), **spec.get("options", {}))
    label = name + (" " + json.dumps(spec["options"]) if "options" in spec else "")
    if "shape" in spec:
        check(list(frame.shape) == spec["shape"],
              f"{label}: shape {list(frame.shape)}, expected {spec['shape']}")
    if "columns" in spec:
        check(list(frame.columns) == spec["columns"],
              f"{label}: columns {list(frame.columns)}, expected {spec['columns']}")
    for column, dtype in spec.get("dtypes", {}).items():
        actual = str(frame[column].dtype) if column in frame else "(missing)"
        check(actual == dtype, f"{label}: {column} is {actual}, expected {dtype}")
    for column in spec.get("unique", []):
        check(frame[column].is_unique, f"{label}: {column} repeats a value")
    for cell in spec.get("cells", []):
        found = rows_where(frame, cell["where"])
        if len(found) != 1:
            failures.append(f"{label}: {len(found)} rows where {cell['where']}, expected 1")
            continue
        actual = plain(found.iloc[0][cell["column"]])
        check(actual == cell["equals"],
              f"{label}: {cell['column']} where {cell['where']} is {actual!r}, "
              f"expected {cell['equals']!r}")
    for count in spec.get("counts", []):
        found = rows_where(frame, count["where"])
        check(len(found) == count["rows"],
              f"{label}: {len(found)} rows where {count['where']}, expected {count['rows']}")


def check_graph(folder, ego, spec):
    path = os.path.join(folder, f"network-{ego}.graphml")
    graph = nx.read_graphml(path)
    label = os.path.basename(path)
    check(graph.is_directed() and not graph.is_multigraph(),
          f"{label}: not a simple directed graph")
    if "nodes" in spec:
        check(graph.number_of_nodes() == spec["nodes"],
              f"{label}: {graph.number_of_nodes()} nodes, expected {spec['nodes']}")
    if "edges" in spec:
        check(graph.number_of_edges() == spec["edges"],
              f"{label}: {graph.number_of_edges()} edges, expected {spec['edges']}")
    if "density" in spec:
        density = nx.density(graph)
        check(math.isclose(density, spec["density"]),
              f"{label}: density {density}, expected {spec['density']}")
    if "degrees" in spec:
        degrees = dict(graph.degree())
        check(degrees == spec["degrees"], f"{label}: degrees {degrees}, expected {spec['degrees']}")
    for attribute, value in spec.get("graph", {}).items():
        actual = graph.graph.get(attribute)
        check(actual == value, f"{label}: graph {attribute} is {actual!r}, expected {value!r}")
    for node, attributes in spec.get("node", {}).items():
        for attribute, value in attributes.items():
            actual = graph.nodes[node].get(attribute) if node in graph else "(no node)"
            check(actual == value,
                  f"{label}: node {node} {attribute} is {actual!r}, expected {value!r}")
    for node, attributes in spec.get("absent", {}).items():
        for attribute in attributes:
            check(node in graph and attribute not in graph.nodes[node],
                  f"{label}: node {node} has {attribute}")


def main():
    folder, expectations = sys.argv[1], sys.argv[2]
    with open(expectations, encoding="utf-8") as f:
        spec = json.load(f)
    for csv_spec in spec.get("csv", []):
        check_csv(folder, csv_spec)
    for ego, graph_spec in spec.get("graphs", {}).items():
        check_graph(folder, ego, graph_spec)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
