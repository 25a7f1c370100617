#include "BoundedParsing.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace bounded_parsing
{
namespace
{
using Pointer = juce::String::CharPointerType;

bool startsWith (Pointer p, const char* token)
{
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (token), (int) strlen (token)) == 0;
}

/** Moves p past the end of what `from` characters further starts and `terminator` ends. */
bool skipPast (Pointer& p, int from, const char* terminator)
{
    const auto index = (p + from).indexOf (juce::CharPointer_ASCII (terminator));

    if (index < 0)
        return false;

    p += from + index + (int) strlen (terminator);
    return true;
}

bool isAcceptableCode (juce::int64 code)
{
    return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

/** The distinct names of one document: element and attribute names, object member names. The
    framework keeps every name in its global string pool, a sorted array that each new name is
    inserted into, so a document of many distinct names would cost the square of their number.
    Names are counted by their text as written, which never makes fewer of them than the
    framework's parsers do. */
class NameCount
{
public:
    /** False when the name is too long or one name too many has been seen. */
    bool add (const char* start, const char* end)
    {
        const auto length = (size_t) (end - start);

        if (length > (size_t) maxNameLength)
            return false;

        names.emplace (start, length);
        return names.size() <= (size_t) maxDistinctNames;
    }

private:
    std::unordered_set<std::string_view> names; // views into the text being scanned
};

/** Moves p past one reference after its '&': one of the five named entities or the code of a
    character, up to its ';'. Returns the bytes of UTF-8 the parser appends for it, or 0 for
    anything else, which the framework's parser would look up in a DTD or read on up to the next
    ';' anywhere in the text, across quotes and tags, and which is refused. */
int skipReference (Pointer& p)
{
    for (auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (startsWith (p, named))
        {
            p += (int) strlen (named);
            return 1;
        }
    }

    if (*p != '#')
        return 0;

    ++p;
    const bool hex = (*p == 'x' || *p == 'X');

    if (hex)
        ++p;

    juce::int64 code = 0;
    int digits = 0;

    for (; *p != ';'; ++p)
    {
        const int value = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                              : (juce::CharacterFunctions::isDigit (*p) ? (int) (*p - '0') : -1);

        if (value < 0 || ++digits > 8)
            return 0;

        code = code * (hex ? 16 : 10) + value;
    }

    ++p;

    if (digits == 0 || ! isAcceptableCode (code))
        return 0;

    return (int) juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) code);
}

/** What the framework's XML parser spends on a document beyond reading it once. */
struct ParserWork
{
    // The parser builds an attribute value by appending its pieces one at a time: each reference,
    // and each run of text after one. Every append measures the value built so far and, when its
    // block is full, copies it into a larger one: an append costs the bytes the value holds then.
    juce::int64 valueCopies = 0;

    NameCount names;
};

/** Whether the character can be part of an element's or attribute's name as a tag is scanned:
    anything but what ends a name, starts a value or ends the tag. */
bool isPartOfName (juce::juce_wchar c)
{
    return c != 0 && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&'
           && ! juce::CharacterFunctions::isWhitespace (c);
}

/** Moves p from a tag's '<' past its closing '>', the first one outside quoted values, and tells
    whether it ends in "/>". A tag holding a '<' is refused: with none inside, the framework's
    parser, even after an error inside the tag, next looks for markup where this scan does. So is a
    tag with more than maxNamesPerElement quoted values, each of which is at most one attribute,
    and one whose names are too long or too many for the document. Adds what building its values
    costs the parser to the work. */
bool skipTag (Pointer& p, bool& endsEmpty, ParserWork& work)
{
    juce::juce_wchar quote = 0, previous = 0;
    int values = 0;
    juce::int64 valueBytes = 0; // of the value so far, as the parser builds it
    bool inTextRun = false;     // whether the parser is past a run of the value's text not yet appended
    const char* nameStart = nullptr;

    for (++p;;)
    {
        const auto c = *p;

        if (quote == 0 && isPartOfName (c))
        {
            if (nameStart == nullptr)
                nameStart = p.getAddress();

            ++p;
            previous = c;
            continue;
        }

        if (nameStart != nullptr)
        {
            if (! work.names.add (nameStart, p.getAddress()))
                return false;

            nameStart = nullptr;
        }

        if (c == 0 || c == '<')
            return false;

        ++p;

        if (c == '&')
        {
            const auto bytes = skipReference (p);

            if (bytes == 0)
                return false;

            if (quote != 0)
            {
                work.valueCopies += valueBytes;
                valueBytes += bytes;
                inTextRun = false;
            }
        }
        else if (quote != 0)
        {
            if (c == quote)
            {
                quote = 0;
            }
            else
            {
                // A run of text is appended whole when the parser reaches its end; what the value
                // held before it is what that append costs (nothing for a value's first run).
                if (! inTextRun)
                    work.valueCopies += valueBytes;

                inTextRun = true;
                valueBytes += (juce::int64) juce::CharPointer_UTF8::getBytesRequiredFor (c);
            }
        }
        else if (c == '"' || c == '\'')
        {
            if (++values > maxNamesPerElement)
                return false;

            quote = c;
            valueBytes = 0;
            inTextRun = false;
        }
        else if (c == '>')
        {
            endsEmpty = (previous == '/');
            return true;
        }

        previous = c;
    }
}

/** Whether the framework's XML parser can read the text without descending more than
    maxNestingDepth elements or expanding an entity, in time linear in its length. A scan, not a
    parse: it counts every start tag that does not end in "/>" as one level in and every end tag as
    one level out, which is never fewer levels than the parser descends, and refuses a DTD (where
    entities are declared), CDATA, processing instructions inside elements, references the parser
    would read past their ';', elements with too many attributes, names too long or too many, and
    attribute values whose references would have the parser measure and copy more than
    maxValueCopies bytes as it builds them. */
bool isShallowWithoutEntities (const juce::String& text)
{
    int depth = 0;
    ParserWork work;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (*p == '&')
        {
            ++p;

            if (skipReference (p) == 0)
                return false;
        }
        else if (*p != '<')
        {
            ++p;
        }
        else if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, 4, "-->"))
                return false;
        }
        else if (startsWith (p, "<?"))
        {
            // Inside an element the framework's parser loops forever on an instruction followed by
            // text; the only one it writes is the declaration before the document element.
            if (depth > 0 || ! skipPast (p, 2, "?>"))
                return false;
        }
        else if (p[1] == '!')
        {
            return false;
        }
        else
        {
            const bool isEndTag = (p[1] == '/');
            bool endsEmpty = false;

            if (! skipTag (p, endsEmpty, work))
                return false;

            if (isEndTag)
                depth = juce::jmax (0, depth - 1);
            else if (! endsEmpty && ++depth > maxNestingDepth)
                return false;
        }
    }

    return work.valueCopies <= maxValueCopies;
}

/** Keeps only the first of attributes named twice in each element: the one the framework's
    attribute reader returns, where a value tree made from the element would write back the last. */
void keepFirstOfRepeatedAttributes (juce::XmlElement& element)
{
    // A set of values reads an element's attributes in one pass; asking the element for each by
    // index would take a pass per attribute.
    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes (element);
    std::set<juce::String> names;

    for (int i = 0; i < attributes.size(); ++i)
        names.insert (attributes.getName (i).toString());

    // Reading by index walks at most maxNamesPerElement attributes each time: the scan refused more.
    if ((int) names.size() < attributes.size())
    {
        std::vector<std::pair<juce::String, juce::String>> firsts;
        names.clear();

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (names.insert (element.getAttributeName (i)).second)
                firsts.emplace_back (element.getAttributeName (i), element.getAttributeValue (i));

        element.removeAllAttributes();

        for (const auto& [name, value] : firsts)
            element.setAttribute (name, value);
    }

    for (auto* child : element.getChildIterator())
        keepFirstOfRepeatedAttributes (*child);
}

/** Significant digits (those after any leading zeros) in the parts of a number that the
    framework's readers add up in an integer. */
struct NumberDigits
{
    int wholePart = 0;
    int exponent = 0;
    bool exponentIsNegative = false;
};

int skipDigits (Pointer& p)
{
    int significant = 0;

    for (; p.isDigit(); ++p)
        if (significant > 0 || *p != '0')
            ++significant;

    return significant;
}

/** Reads past a number as the framework's readers do: a sign, digits, a point and digits, and an
    exponent with its sign and digits. */
NumberDigits skipNumber (Pointer& p)
{
    NumberDigits digits;

    if (*p == '-' || *p == '+')
        ++p;

    auto hasDigits = p.isDigit();
    digits.wholePart = skipDigits (p);

    if (*p == '.')
    {
        hasDigits = (++p).isDigit() || hasDigits;
        skipDigits (p);
    }

    // Without a digit before it the framework reads no number, and so no exponent either.
    if (hasDigits && (*p == 'e' || *p == 'E'))
    {
        auto exponent = p + 1;
        digits.exponentIsNegative = *exponent == '-';

        if (*exponent == '-' || *exponent == '+')
            ++exponent;

        if (exponent.isDigit())
        {
            digits.exponent = skipDigits (exponent);
            p = exponent;
        }
    }

    return digits;
}

// The framework's JSON parser adds a number's whole part up in an int64 and its number reader
// adds an exponent up in an int; longer digit runs overflow them, which is undefined behaviour.
constexpr int maxWholePartDigits = 18;
constexpr int maxExponentDigits = 9;

/** Moves p past a string's closing quote, from just after its opening one. */
void skipString (Pointer& p, juce::juce_wchar quote)
{
    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == quote)
            return;

        if (c == '\\' && ! p.isEmpty())
            ++p;
    }
}

/** False when the JSON text nests deeper than allowed, holds too many objects and arrays, has an
    object with too many members, member names too long or too many, or a number the framework
    cannot read. Only what is outside strings counts: the framework's parser stops at its first
    syntax error, so what it would skip as part of a string is never read. */
bool isShallowWithReadableNumbers (const juce::String& text)
{
    int depth = 0, containers = 0;
    NameCount names;

    // Members so far of each open object by its depth; -1 for an array.
    std::array<int, maxNestingDepth + 1> members{};

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.isDigit())
        {
            const auto digits = skipNumber (p);

            if (digits.wholePart > maxWholePartDigits || digits.exponent > maxExponentDigits)
                return false;

            continue;
        }

        const auto c = p.getAndAdvance();

        if (c == '{' || c == '[')
        {
            if (++depth > maxNestingDepth || ++containers > maxContainers)
                return false;

            members[(size_t) depth] = (c == '{') ? 0 : -1;
        }
        else if (c == '}' || c == ']')
        {
            depth = juce::jmax (0, depth - 1);
        }
        else if (c == ':')
        {
            // The framework's parser looks each member's name up among those before it.
            if (depth > 0 && members[(size_t) depth] >= 0 && ++members[(size_t) depth] > maxNamesPerElement)
                return false;
        }
        else if (c == '-')
        {
            // After a minus sign and blanks the framework's parser adds up the next character as a
            // digit whatever it is, even the text's terminating zero, and reads on past it.
            if (! p.findEndOfWhitespace().isDigit())
                return false;
        }
        else if (c == '"' || c == '\'')
        {
            const auto start = p;
            skipString (p, c);

            // A string followed by a colon is a member's name, which the parser pools.
            if (*p.findEndOfWhitespace() == ':' && ! names.add (start.getAddress(), p.getAddress() - 1))
                return false;
        }
    }

    return true;
}

/** The hexadecimal value of the four digits after a "\\u", or -1. */
int escapedUnit (const char* digits)
{
    int unit = 0;

    for (int i = 0; i < 4; ++i)
    {
        const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) digits[i]);

        if (value < 0)
            return -1;

        unit = unit * 16 + value;
    }

    return unit;
}

bool isHighSurrogate (int unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLowSurrogate (int unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

/** The character a high and a low surrogate stand for together. */
juce::juce_wchar joinSurrogates (int high, int low)
{
    return (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
}

void appendUtf8 (std::string& text, juce::juce_wchar c)
{
    char encoded[4];
    juce::CharPointer_UTF8 (encoded).write (c);
    text.append (encoded, juce::CharPointer_UTF8::getBytesRequiredFor (c));
}

/** The text with every escaped surrogate pair in its strings written as the one character it
    stands for, or nothing when a string holds an escaped surrogate without its partner. The
    framework's parser would read each half as a character of its own, which no UTF-8 or XML
    writer can store. */
std::optional<juce::String> joinEscapedSurrogatePairs (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    std::string joined;
    size_t copiedUpTo = 0;
    char quote = 0;

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const auto c = bytes[i];

        if (quote == 0)
        {
            if (c == '"' || c == '\'')
                quote = c;

            continue;
        }

        if (c == quote)
        {
            quote = 0;
            continue;
        }

        if (c != '\\' || i + 1 >= bytes.size())
            continue;

        // An escape: skip its second character, and look closer at a "\\u" with four digits.
        const auto start = i++;

        if (bytes[i] != 'u' || bytes.size() - i < 5)
            continue;

        const auto unit = escapedUnit (bytes.data() + i + 1);

        if (isLowSurrogate (unit))
            return std::nullopt;

        if (! isHighSurrogate (unit))
            continue;

        const auto next = i + 5; // after the four digits
        const auto low = (bytes.size() - next >= 6 && bytes[next] == '\\' && bytes[next + 1] == 'u')
                             ? escapedUnit (bytes.data() + next + 2)
                             : -1;

        if (! isLowSurrogate (low))
            return std::nullopt;

        joined.append (bytes.substr (copiedUpTo, start - copiedUpTo));
        appendUtf8 (joined, joinSurrogates (unit, low));
        i = next + 5;
        copiedUpTo = i + 1;
    }

    if (copiedUpTo == 0)
        return text;

    joined.append (bytes.substr (copiedUpTo));
    return juce::String::fromUTF8 (joined.data(), (int) joined.size());
}

int saturate (juce::int64 value)
{
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}
} // namespace

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Continuation bytes after the lead, the lead's bits of the code, the least code that needs them.
        const int extra = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : 1);
        juce::uint32 code = lead & (0x3fu >> extra);
        const juce::uint32 least = extra == 1 ? 0x80 : (extra == 2 ? 0x800 : 0x10000);

        if (lead < 0xc2 || lead > 0xf4 || numBytes - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (bytes[i + (size_t) k] & 0x3fu);
        }

        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

juce::String decodeUtf16 (const char* units, size_t size, bool bigEndian)
{
    const auto unitAt = [&] (size_t i)
    {
        const auto* unit = units + 2 * i;
        return (int) (bigEndian ? juce::ByteOrder::bigEndianShort (unit) : juce::ByteOrder::littleEndianShort (unit));
    };

    const auto numUnits = size / 2;
    std::string utf8;

    for (size_t i = 0; i < numUnits; ++i)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            break;

        if (isLowSurrogate (unit))
            return {};

        if (! isHighSurrogate (unit))
        {
            appendUtf8 (utf8, (juce::juce_wchar) unit);
            continue;
        }

        const auto low = i + 1 < numUnits ? unitAt (++i) : 0;

        if (! isLowSurrogate (low))
            return {};

        appendUtf8 (utf8, joinSurrogates (unit, low));
    }

    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

bool isStorableText (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! isAcceptableCode (p.getAndAdvance()))
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxTextLength || ! isShallowWithoutEntities (text))
        return {};

    auto document = juce::parseXML (text);

    if (document != nullptr)
        keepFirstOfRepeatedAttributes (*document);

    return document;
}

std::optional<juce::var> parseJson (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxTextLength || ! isShallowWithReadableNumbers (text))
        return std::nullopt;

    const auto joined = joinEscapedSurrogatePairs (text);

    if (! joined.has_value())
        return std::nullopt;

    juce::var result;

    if (juce::JSON::parse (*joined, result).failed() || result.isVoid())
        return std::nullopt;

    return result;
}

int readInt (const juce::String& text)
{
    // The framework reads an integer attribute with the C library's atoi, which is strtol.
    return saturate (std::strtoll (text.toRawUTF8(), nullptr, 10));
}

double readDouble (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto digits = skipNumber (p);

    if (digits.exponent > maxExponentDigits)
    {
        // The framework reads any exponent beyond the double range as infinity or zero.
        if (digits.exponentIsNegative)
            return 0.0;

        const auto infinity = std::numeric_limits<double>::infinity();
        return text.trimStart().startsWithChar ('-') ? -infinity : infinity;
    }

    return text.getDoubleValue();
}

double readDouble (const juce::var& value)
{
    return value.isString() ? readDouble (value.toString()) : (double) value;
}

std::optional<int> readInt (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return saturate ((juce::int64) value);

    if (value.isDouble())
    {
        const double number = value;

        if (! std::isfinite (number))
            return std::nullopt;

        return saturate ((juce::int64) juce::jlimit (-1.0e12, 1.0e12, number));
    }

    if (value.isBool())
        return (bool) value ? 1 : 0;

    if (value.isString())
        return readInt (value.toString());

    return 0;
}
} // namespace bounded_parsing
