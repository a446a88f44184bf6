// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers over pugixml for the office readers: element lookups by local name (prefixes
// differ between writers) and the parse with a message.
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace orva::office {

// The name without its namespace prefix.
std::string_view LocalName(const pugi::xml_node& n);
// The first child element with the local name, or an empty node.
pugi::xml_node Child(const pugi::xml_node& n, std::string_view local);
// An attribute by local name.
pugi::xml_attribute Attr(const pugi::xml_node& n, std::string_view local);
// Parses `text` (part `part` of a file, for the message). Entities beyond XML's own five are
// never expanded (no document type is read), so the tree stays proportional to the text.
bool ParseXml(pugi::xml_document& doc, const std::string& text, const std::string& part,
              std::string& error);
// Escapes text for an element or attribute.
std::string XmlEscape(std::string_view s);

}  // namespace orva::office
