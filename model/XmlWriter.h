#pragma once
// Pieces of XML text appended to a growing buffer. Whatever a text holds, what these write
// parses back to the text as the screens show it: a byte that is no UTF-8 comes back as U+FFFD,
// and characters that XML 1.0 cannot carry (most control characters, U+FFFE, U+FFFF) are
// dropped, since a single one would make the whole document unreadable.

#include <cstdint>
#include <string>
#include <string_view>

// Element content: "&", "<" and ">" as entity references, a carriage return as "&#13;" (a
// parser would turn a literal one into a line feed). Ordinary texts are written unchanged.
void XmlAppendText(std::string& out, std::string_view text);

// "<![CDATA[text]]>". A "]]>" inside the text, also one that only a dropped character kept
// apart, is split over two sections, and a carriage return
// is written as "&#13;" between two sections; a reader joins the pieces of an element. A text of
// more than a megabyte goes over sections with an empty comment between them: a reader keeps
// sections that follow each other as one text, of at most ten million bytes.
void XmlAppendCData(std::string& out, std::string_view text);

// Decimal integer ("%d", "%ld").
void XmlAppendInteger(std::string& out, std::int64_t value);

// Fixed notation with six decimals ("%lf"), whatever the process locale.
void XmlAppendDecimal(std::string& out, double value);

std::string XmlIntegerText(std::int64_t value);
std::string XmlDecimalText(double value);
std::string XmlEscapedText(std::string_view text);
// For a value between double quotes.
std::string XmlEscapedAttribute(std::string_view text);
std::string XmlCDataText(std::string_view text);
