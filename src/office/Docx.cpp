// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/Docx.h"

#include "office/Xml.h"

namespace orva::office {

namespace {

// The package's content types: the .rels and .xml extensions get defaults, and the main part gets
// the main document type, which is how a reader tells a word-processing document from other zips
// of XML.
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
// The package root relationship: rId1 points to word/document.xml as the office document, the
// entry point a reader follows first.
constexpr const char* kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
// Shared by the writer and the reader, so the reader looks for the main part exactly where the
// writer puts it.
constexpr const char* kDocumentPart = "word/document.xml";

// A twip is a twentieth of a point: 60 pt of margin becomes 1200, and a 50 pt column becomes 1000.
constexpr int kTwipsPerPt = 20;

std::string Twips(int pt) {
    return std::to_string(pt * kTwipsPerPt);
}

// Builds one table cell with its width in twips (dxa), an optional shade and exactly one paragraph
// that holds every run, so a cell with no runs still gets its paragraph. Bold is a cell setting
// applied to each run, colour is set per run, and every run carries the same size in half-points.
std::string CellXml(const DocxCell& c, int widthPt, int fontHalfPts) {
    std::string x = "<w:tc><w:tcPr><w:tcW w:w=\"" + Twips(widthPt) + "\" w:type=\"dxa\"/>";
    if (!c.shade.empty())
        x += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + XmlEscape(c.shade) + "\"/>";
    x += "</w:tcPr><w:p>";
    if (c.center) x += "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    for (const DocxRun& r : c.runs) {
        x += "<w:r><w:rPr>";
        if (c.bold) x += "<w:b/>";
        if (!r.color.empty()) x += "<w:color w:val=\"" + XmlEscape(r.color) + "\"/>";
        x += "<w:sz w:val=\"" + std::to_string(fontHalfPts) + "\"/></w:rPr>";
        // The break goes inside the run before its text; the reader turns it back into "\n" ahead
        // of the text, as plainText does.
        if (r.breakBefore) x += "<w:br/>";
        // xml:space="preserve" keeps the leading and trailing spaces of the text.
        x += "<w:t xml:space=\"preserve\">" + XmlEscape(r.text) + "</w:t></w:r>";
    }
    return x + "</w:p></w:tc>";
}

std::string DocumentXml(const DocxDocument& doc) {
    // w:sz counts half-points, so a 10 pt font is written as 20.
    const int halfPts = doc.fontSizePt * 2;
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body>";
    // Tables are written in order, and the section properties come last in the body: a page of
    // 11906 by 16838 twips (595.3 by 841.9 pt), with header and footer distances of 720 twips (36
    // pt).
    for (const DocxTable& t : doc.tables) {
        // Width "auto" lets the grid decide. Every outer side and inner line gets a single border
        // of size 4, counted in eighths of a point.
        x += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
            x += std::string("<w:") + side +
                 " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
        x += "</w:tblBorders></w:tblPr><w:tblGrid>";
        // The grid lists one column per entry of widthsPt, and each cell repeats its width in its
        // own tcW.
        for (int w : t.widthsPt) x += "<w:gridCol w:w=\"" + Twips(w) + "\"/>";
        x += "</w:tblGrid>";
        for (const auto& row : t.rows) {
            x += "<w:tr>";
            // A cell beyond widthsPt gets 50 pt: with widths {100, 200}, the third cell of a row
            // is 1000 twips wide.
            for (size_t c = 0; c < row.size(); ++c)
                x += CellXml(row[c], c < t.widthsPt.size() ? t.widthsPt[c] : 50, halfPts);
            x += "</w:tr>";
        }
        // An empty paragraph after each table keeps consecutive tables apart.
        x += "</w:tbl><w:p/>";
    }
    // A4 portrait.
    x += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"" +
         Twips(doc.marginTopPt) + "\" w:right=\"" + Twips(doc.marginRightPt) + "\" w:bottom=\"" +
         Twips(doc.marginBottomPt) + "\" w:left=\"" + Twips(doc.marginLeftPt) +
         "\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return x;
}

// The text of a paragraph: its runs' texts, tabs and line breaks, in document order.
void ParagraphText(const pugi::xml_node& p, std::string& out) {
    // Iterative walk: a hostile document may nest elements deeply.
    pugi::xml_node n = p.first_child();
    // The walk stops when climbing returns to p, so the paragraph's siblings are never read.
    while (n && n != p) {
        const std::string_view name = LocalName(n);
        // The text of a w:t element is taken in one piece through text(), which is why the walk
        // never enters a t element.
        if (name == "t") {
            out += n.text().get();
        } else if (name == "tab") {
            out += '\t';
        } else if (name == "br" || name == "cr") {
            out += '\n';
        }
        // Descends into children except in t, which is already read, and tbl, so a table nested in
        // the paragraph adds none of its text here.
        if (n.first_child() && name != "t" && name != "tbl") {
            n = n.first_child();
            continue;
        }
        while (n != p && !n.next_sibling()) n = n.parent();
        if (n != p) n = n.next_sibling();
    }
}

// Reads only paragraphs that are direct children of the cell. Two paragraphs "a" and "b" give
// "a\nb", and the paragraphs of a nested table are left out.
std::string CellText(const pugi::xml_node& tc) {
    std::string s;
    bool first = true;
    for (pugi::xml_node p : tc.children()) {
        if (LocalName(p) != "p") continue;
        if (!first) s += '\n';
        first = false;
        ParagraphText(p, s);
    }
    return s;
}

// Counts every tbl element under root with the same iterative walk, but enters tables too, so
// nested tables are counted; ReadDocx reports this count apart from the tables it returns.
size_t CountTables(const pugi::xml_node& root) {
    size_t count = 0;
    pugi::xml_node n = root.first_child();
    while (n && n != root) {
        if (n.type() == pugi::node_element && LocalName(n) == "tbl") ++count;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != root && !n.next_sibling()) n = n.parent();
        if (n != root) n = n.next_sibling();
    }
    return count;
}

}  // namespace

// Joins runs the way ReadDocx reads them back: runs "a" and "b", with a break before "b", give
// "a\nb".
std::string DocxCell::plainText() const {
    std::string s;
    for (const DocxRun& r : runs) {
        if (r.breakBefore) s += '\n';
        s += r.text;
    }
    return s;
}

// Three parts make the package. WriteZipFile builds the zip in memory and then writes the file
// atomically.
bool WriteDocx(const std::filesystem::path& file, const DocxDocument& doc, std::string& error) {
    return WriteZipFile(file,
                        {
                            {"[Content_Types].xml", kContentTypes   },
                            {"_rels/.rels",         kRootRels       },
                            {kDocumentPart,         DocumentXml(doc)}
    },
                        error);
}

bool ReadDocx(std::string_view bytes, DocxText& out, std::string& error, const DocxLimits& limits) {
    // out is reset first; a later failure can leave the tables already read in it.
    out = {};
    ZipReader zip;
    if (!zip.openBytes(bytes, limits.zip)) {
        error = zip.error();
        return false;
    }
    std::string text;
    if (!zip.read(kDocumentPart, text)) {
        error = zip.error();
        return false;
    }
    pugi::xml_document doc;
    if (!ParseXml(doc, text, kDocumentPart, error)) return false;
    // Child returns an empty node when an element is missing, so a missing document element also
    // ends here.
    const pugi::xml_node body = Child(Child(doc, "document"), "body");
    if (!body) {
        error = "The document has no body.";
        return false;
    }
    // tables holds only the direct children of body, while tableCount counts nested tables too, so
    // the two may differ.
    out.tableCount = CountTables(body);
    size_t cells = 0;
    for (pugi::xml_node tbl : body.children()) {
        if (LocalName(tbl) != "tbl") continue;
        TableText t;
        for (pugi::xml_node tr : tbl.children()) {
            if (LocalName(tr) != "tr") continue;
            std::vector<std::string> row;
            for (pugi::xml_node tc : tr.children()) {
                if (LocalName(tc) != "tc") continue;
                // The cell limit counts over all tables of the document and is checked before the
                // cell's text is built.
                if (++cells > limits.maxCells) {
                    error = "Too many table cells in the document.";
                    return false;
                }
                row.push_back(CellText(tc));
            }
            t.push_back(std::move(row));
        }
        out.tables.push_back(std::move(t));
    }
    return true;
}

bool ReadDocxFile(const std::filesystem::path& file, DocxText& out, std::string& error,
                  const DocxLimits& limits) {
    std::string bytes;
    // The file is read with the zip size limit as its cap, so an oversized file fails before any
    // parsing.
    return ReadWholeFile(file, limits.zip.maxFileBytes, bytes, error) &&
           ReadDocx(bytes, out, error, limits);
}

}  // namespace orva::office
