/*
 * Builds a complete PDF as one string without a PDF library. make_pdf first collects the object
 * bodies, then writes them out while noting where each starts, and closes with the cross-reference
 * table and trailer made from those positions. An object's number is its place in the list plus
 * one, so references written as text depend on the push order.
 */
#pragma once
// Small PDF documents made in the test: Helvetica text, one page per entry.
#include <cstdio>
#include <string>
#include <vector>

namespace quenlow::test {

inline std::string pdf_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A small PDF: one page per entry, each line of the entry drawn in Helvetica. `extra_trailer`
// goes into the trailer dictionary (an encryption dictionary, say).
inline std::string make_pdf(const std::vector<std::string>& pages,
                            const std::string& extra_trailer = "",
                            const std::string& raw_content = "") {
  std::vector<std::string> objects;
  std::string kids;
  const std::size_t n = pages.size();
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  // Objects 1 to 3 are the catalog, page tree and font; page i then takes number 4 + 2i and its
  // content 5 + 2i. Two pages give kids 4 and 6 with contents 5 and 7.
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < n; ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        ">> /Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    // A non-empty `raw_content` replaces the drawn text on every page, and the entries then only
    // set the page count.
    std::string content = raw_content;
    if (content.empty()) {
      content = "BT /F1 12 Tf 72 720 Td 14 TL\n";
      std::size_t at = 0;
      const std::string& t = pages[i];
      // The `<=` keeps empty lines: an empty entry draws one, and "a\n" draws "a" and then an
      // empty line.
      while (at <= t.size()) {
        auto nl = t.find('\n', at);
        std::string line = t.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        content += "(" + pdf_escape(line) + ") Tj T*\n";
        if (nl == std::string::npos) break;
        at = nl + 1;
      }
      content += "ET";
    }
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    // Readers seek into this table, so an entry must be exactly 20 bytes: 10 digits, a space, 5
    // digits, a space, the letter, then a space and newline as the two-byte line end.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
         extra_trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace quenlow::test
