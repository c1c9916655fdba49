#!/usr/bin/env python3
"""Writes the seed inputs of the survey CSV fuzz target (fuzz/corpus/surveycsv/).

An input is read front to back (SurveyCsvFuzz.cpp): the counts of people, headings and
questions (one byte each, modulo 9, 6, 9); per heading its title and response prompt (texts)
and response type (byte); the subject's name and identifier; per person seven texts (first,
last, nicknames, age, gender, relationship type, ethnicity) and per heading a byte whose low bit
says a response text follows; per question its prompt, a position byte, an answer-type byte, a
byte choosing people into its answers and a byte whose low bit says a piece of free text is
added to them. A text is a length byte (modulo 48) and that many raw bytes.
"""
import os
import sys


def text(s):
    b = s.encode() if isinstance(s, str) else s
    assert len(b) < 48
    return bytes([len(b)]) + b


def survey(qdrid, headings, people, questions, name="Subject"):
    out = bytes([len(people), len(headings), len(questions)])
    for title, prompt, kind in headings:
        out += text(title) + text(prompt) + bytes([kind])
    out += text(name) + text(qdrid)
    for fields, responses in people:
        out += b"".join(text(f) for f in fields)
        for r in responses:
            out += b"\x00" if r is None else b"\x01" + text(r)
    for prompt, position, kind, chosen, extra in questions:
        out += text(prompt) + bytes([position, kind, chosen])
        out += b"\x00" if extra is None else b"\x01" + text(extra)
    return out


SEEDS = {
    "empty": b"",
    "worked-example": survey(
        "S-04",
        [("School", "Which school?", 0)],
        [(["Ann", "Berg", "An", "17", "F", "", ""], ["North High"]),
         (["Carl", "Dunn", "", "19", "M", "", ""], ["East"])],
        [("Who do you trust?", 0, 0, 0b01, None), ("Who does Ann B know?", 1, 2, 0, None)]),
    "commas-and-breaks": survey(
        "S,1\r\nx",
        [(" Sch,ool \r\n", "p", 3), ("\u2028Title\u00a0", "q", 5)],
        [(["Bo, Bobby", " lead ", "a\rb", "1,7", "\n", "x", "y"], ["a,b,\r\n", None]),
         (["", "", "", "", "", "", ""], [None, ",,,"])],
        [("Who, where?\r\n", 200, 1, 0b11, "1,2,,"), ("\u0085next\u3000", 128, 3, 0, None),
         (",\n,", 5, 4, 0b10, "2")]),
    "every-kind": survey(
        "\x00\"'\t;",
        [("\x00", "'; DROP TABLE people; --", 2)],
        [(["\"quoted\"", "semi;colon", "\x00nul", "\xc3\xa9\xe2\x82\xac", "\U0001f600",
           "\\", "%s"], ["\"open"]),
         ([b"\xff\xfe", b"\xc3", b"\xe2\x80", b"\x7f\x1b", "\t", "\v\f", "\x85"], [None])],
        [("'\"", 255, 0, 0b01, "\x00"), ("", 0, 0, 0b10, None)]),
    "many": survey(
        "M",
        [("H%d" % i, "", i) for i in range(5)],
        [(["P%d" % i, "L", "N", str(i), "F", "", ""], ["r%d" % i] * 5) for i in range(8)],
        [("Q%d" % i, 7 - i, i % 4, 0xA5, None) for i in range(8)]),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus", "surveycsv")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
