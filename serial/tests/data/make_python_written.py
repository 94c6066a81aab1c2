# Writes python_written.xml with Python's own XML writer, so the tree reader is checked
# against a document it did not produce itself. Run from this folder: python3 make_python_written.py
import xml.etree.ElementTree as ET

root = ET.Element("CacheTOC", {"version": "1", "note": "say \"hi\" & <go>\nnow\tthen"})
entries = ET.SubElement(root, "entries")
entry = ET.SubElement(entries, "CacheTOCEntry")
ET.SubElement(entry, "key").text = "/scores/table?a=1&b=<2>"
ET.SubElement(entry, "hash").text = ""
ET.SubElement(entry, "revision").text = "3"
ET.SubElement(entry, "file_name").text = "  spaced \u00e9t\u00e9 \u20ac  "
ET.SubElement(entry, "size").text = "1024"
ET.indent(root)
ET.ElementTree(root).write("python_written.xml", encoding="utf-8", xml_declaration=True)
