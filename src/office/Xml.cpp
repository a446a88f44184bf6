// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/Xml.h"

namespace orva::office {

// Everything after the first colon: "w:tbl" gives "tbl", and an unprefixed name is returned whole.
std::string_view LocalName(const pugi::xml_node& n) {
    std::string_view s = n.name();
    const size_t colon = s.find(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& n, std::string_view local) {
    // Only elements count, so text and comment nodes are skipped; the first match wins.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == local) return c;
    return {};
}

pugi::xml_attribute Attr(const pugi::xml_node& n, std::string_view local) {
    // Matches by local name, as LocalName does, so "r:id" is found as "id"; the first match in
    // attribute order wins.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view s = a.name();
        const size_t colon = s.find(':');
        if ((colon == std::string_view::npos ? s : s.substr(colon + 1)) == local) return a;
    }
    return {};
}

// parse_ws_pcdata keeps whitespace-only text nodes, so a w:t holding a single space keeps it.
bool ParseXml(pugi::xml_document& doc, const std::string& text, const std::string& part,
              std::string& error) {
    // parse_default leaves DOCTYPE out; entity references other than the predefined ones stay
    // as they are.
    const pugi::xml_parse_result r = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    // The message names the part and the byte offset where parsing stopped.
    if (!r) {
        error = "Damaged XML in \"" + part + "\": " + r.description() + " at byte " +
                std::to_string(r.offset) + ".";
        return false;
    }
    return true;
}

// The single quote is left as it is, so attribute values must sit in double quotes, as the writers
// here put them. A control byte such as 0x01 becomes a space.
std::string XmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters other than tab, CR and LF are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    out += ' ';
                else
                    out += c;
        }
    }
    return out;
}

}  // namespace orva::office
