// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/Pdf.h"

#include <cstdio>

#include "base/IniFile.h"

namespace orva::office {

namespace {

// UTF-8 to Latin-1 (WinAnsi agrees with it for what reports use), escaped for a PDF string.
std::string PdfString(const std::string& utf8) {
    std::string out = "(";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        // Bytes below 0x80 pass as they are. A UTF-8 sequence is decoded by the length its lead
        // byte gives: C3 A9 yields (0x03 << 6) | 0x29 = 0xE9.
        if (c >= 0x80) {
            unsigned cp = 0;
            int more = 0;
            if ((c & 0xE0) == 0xC0) {
                cp = c & 0x1F;
                more = 1;
            } else if ((c & 0xF0) == 0xE0) {
                cp = c & 0x0F;
                more = 2;
            } else if ((c & 0xF8) == 0xF0) {
                cp = c & 0x07;
                more = 3;
            } else {
                more = -1;
            }
            for (int k = 0; k < more && i + 1 < utf8.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            // Only code points 0xA0 to 0xFF survive, as one Latin-1 byte. A stray continuation
            // byte or any other code point becomes '?'.
            c = (more > 0 && cp >= 0xA0 && cp <= 0xFF) ? cp : '?';
        }
        // Parentheses and backslashes would end or escape the literal string, so each gets a
        // backslash before it.
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        // Control characters become spaces.
        if (c < 0x20) c = ' ';
        out += static_cast<char>(c);
    }
    return out + ")";
}

// Every coordinate is printed with two decimals: 841.89 - 50 prints as 791.89.
std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

}  // namespace

// objs[i] is object i+1, so page k (counted from 0) is object 6 + 2k and its content stream is 7 +
// 2k. With two pages, the kids read "6 0 R 8 0 R".
std::string PdfBytes(const PdfDocument& doc) {
    std::vector<std::string> objs;  // object i+1
    const size_t n = doc.pages.size();
    // 1 catalog, 2 pages, 3 Helvetica, 4 Helvetica-Bold, 5 info, then page and content pairs.
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < n; ++i) kids += std::to_string(6 + 2 * i) + " 0 R ";
    objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    objs.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objs.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    objs.push_back("<< /Title " + PdfString(doc.title) + " /Producer (Varne ORVA-Soft) >>");
    for (const PdfPage& p : doc.pages) {
        std::string c;
        for (const PdfLine& l : p.lines)
            c += "0.5 w " + Num(l.x1) + " " + Num(doc.height - l.y1) + " m " + Num(l.x2) + " " +
                 Num(doc.height - l.y2) + " l S\n";
        for (const PdfText& t : p.texts)
            c += "BT /" + std::string(t.bold ? "F2 " : "F1 ") + Num(t.size) + " Tf " + Num(t.x) +
                 " " + Num(doc.height - t.y) + " Td " + PdfString(t.text) + " Tj ET\n";
        // The page's own number is taken before it is pushed, and its contents follow as the next
        // object.
        const size_t self = objs.size() + 1;
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(doc.width) + " " +
                       Num(doc.height) +
                       "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                       std::to_string(self + 1) + " 0 R >>");
        // Length is the byte count of the stream text between "stream\n" and "endstream".
        objs.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c +
                       "endstream");
    }
    // The second comment line holds bytes of 0x80 and above, so the file is taken as binary.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Entry 0 heads the free list. Each entry is exactly 20 bytes: 10 digits of offset, then the
    // generation and the type.
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char b[32];
        std::snprintf(b, sizeof b, "%010zu 00000 n \n", off);
        out += b;
    }
    // Size counts object 0 too. Object 5 is the info dictionary with the title.
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) +
           " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

bool WritePdf(const std::filesystem::path& file, const PdfDocument& doc, std::string& error) {
    return WriteFileAtomically(file, PdfBytes(doc), &error);
}

}  // namespace orva::office
