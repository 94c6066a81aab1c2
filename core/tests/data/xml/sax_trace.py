#!/usr/bin/env python3
"""Writes the event trace of an XML document as Python's xml.sax reads it, in the form the
XML reader's tests compare against: one line per event, consecutive text joined, attributes
sorted by name, and back slash, line feed, carriage return and tab escaped.

    sax_trace.py document.xml > document.sax
    sax_trace.py --generate big.xml   # writes the large generated document first
"""
import random
import sys
import xml.sax


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


class Tracer(xml.sax.handler.ContentHandler):
    def __init__(self):
        super().__init__()
        self.lines = []
        self.text = None

    def flush(self):
        if self.text:
            self.lines.append("data " + escape(self.text))
        self.text = None

    def startElement(self, name, attrs):
        self.flush()
        self.lines.append("start " + name)
        for key in sorted(attrs.keys()):
            self.lines.append("attr " + key + "=" + escape(attrs[key]))

    def endElement(self, name):
        self.flush()
        self.lines.append("end " + name)

    def characters(self, content):
        self.text = (self.text or "") + content


def generate(path):
    # Nested elements with attributes in both quotings, text with line ends and non-ASCII
    # characters, comments and CDATA sections, big enough to cross many buffer refills.
    rng = random.Random(1234)
    words = ["prairie", "settler", "cow", "wheat", "fence", "truck", "plankton", "bits", "héllo", "€uro"]
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<world seed="1234">\n']

    def element(depth):
        name = rng.choice(["planet", "cow", "tree", "item", "x", "a-b", "n.m"])
        attrs = "".join(
            ' k%d=%s' % (i, ('"%s"' if rng.random() < 0.5 else "'%s'") % rng.choice(words))
            for i in range(rng.randint(0, 4)))
        if depth > 6 or rng.random() < 0.2:
            out.append("<%s%s/>" % (name, attrs))
            return
        out.append("<%s%s>" % (name, attrs))
        for _ in range(rng.randint(0, 4)):
            choice = rng.random()
            if choice < 0.4:
                out.append(" ".join(rng.choice(words) for _ in range(rng.randint(1, 30))))
            elif choice < 0.5:
                out.append("\n" + "  " * depth)
            elif choice < 0.55:
                out.append("<!-- %s -->" % rng.choice(words))
            elif choice < 0.6:
                out.append("<![CDATA[<raw> & %s]]>" % rng.choice(words))
            else:
                element(depth + 1)
        out.append("</%s>" % name)

    for _ in range(400):
        element(0)
        out.append("\n")
    out.append("</world>\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(out))


def main():
    args = sys.argv[1:]
    if args and args[0] == "--generate":
        generate(args[1])
        args = args[1:]
    tracer = Tracer()
    xml.sax.parse(args[0], tracer)
    tracer.flush()
    sys.stdout.write("\n".join(tracer.lines) + "\n")


if __name__ == "__main__":
    main()
