#include "BoundedParsing.h"

#include <limits>
#include <vector>

namespace bounded_parsing
{
namespace
{
/** Walks an XML text iteratively and accepts only plain, well-formed documents: an optional
    declaration, comments, and elements with quoted attributes, separated by blanks. Anything the framework would have
   to recurse into more deeply, or could expand, is refused before the framework's parser sees it. */
class XmlShapeCheck final
{
public:
    explicit XmlShapeCheck (const juce::String& text) : p (text.getCharPointer()) {}

    bool accepts()
    {
        skipBlanks();

        if (startsWith ("<?xml"))
        {
            if (! skipPast ("?>"))
                return false;
        }

        if (! skipMisc())
            return false;

        if (*p != '<' || ! element())
            return false;

        return skipMisc() && p.isEmpty();
    }

private:
    juce::String::CharPointerType p;

    bool startsWith (const char* token) const
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (token), (int) strlen (token)) == 0;
    }

    void skipBlanks() { p = p.findEndOfWhitespace(); }

    bool skipPast (const char* token)
    {
        const auto index = p.indexOf (juce::CharPointer_ASCII (token));

        if (index < 0)
            return false;

        p += index + (int) strlen (token);
        return true;
    }

    /** Blanks and comments; any other markup outside the root element is refused. */
    bool skipMisc()
    {
        for (;;)
        {
            skipBlanks();

            if (! startsWith ("<!--"))
                return true;

            p += 4;

            if (! skipPast ("-->"))
                return false;
        }
    }

    static bool isNameChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.' ||
               c > 0x7f;
    }

    juce::String name()
    {
        auto start = p;

        while (isNameChar (*p))
            ++p;

        return juce::String (start, p);
    }

    static bool isAcceptableCharacter (juce::int64 code)
    {
        return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    /** One reference after '&'; only the five named entities and in-range character codes. */
    bool entity()
    {
        for (auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (named))
            {
                p += (int) strlen (named);
                return true;
            }
        }

        if (*p != '#')
            return false;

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
                return false;

            code = code * (hex ? 16 : 10) + value;
        }

        ++p;
        return digits > 0 && isAcceptableCharacter (code);
    }

    bool attributeValue()
    {
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        for (++p;;)
        {
            const auto c = *p;

            if (c == 0 || c == '<')
                return false;

            ++p;

            if (c == quote)
                return true;

            if (c == '&' && ! entity())
                return false;
        }
    }

    /** After '<': the tag name and attributes up to '>' or '/>'. An attribute named twice
        makes the element ill-formed (the framework would keep both and read the first). */
    bool startTag (bool& isEmptyElement, juce::String& tag)
    {
        ++p;
        tag = name();

        if (tag.isEmpty())
            return false;

        juce::StringArray attributeNames;

        for (;;)
        {
            const bool hadBlank = juce::CharacterFunctions::isWhitespace (*p);
            skipBlanks();

            if (*p == '>' || (*p == '/' && p[1] == '>'))
            {
                isEmptyElement = (*p == '/');
                p += isEmptyElement ? 2 : 1;
                return true;
            }

            const auto attributeName = name();

            if (! hadBlank || attributeName.isEmpty() || attributeNames.contains (attributeName))
                return false;

            attributeNames.add (attributeName);

            skipBlanks();

            if (*p != '=')
                return false;

            ++p;
            skipBlanks();

            if (! attributeValue())
                return false;
        }
    }

    /** The root element and everything inside it, without recursion. */
    bool element()
    {
        std::vector<juce::String> open;

        for (;;)
        {
            if (*p == 0)
                return false;

            if (*p == '<')
            {
                if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (p[1] == '/')
                {
                    p += 2;

                    if (open.empty() || name() != open.back())
                        return false;

                    skipBlanks();

                    if (*p != '>')
                        return false;

                    ++p;
                    open.pop_back();

                    if (open.empty())
                        return true;
                }
                else
                {
                    bool isEmptyElement = false;
                    juce::String tag;

                    if (! startTag (isEmptyElement, tag))
                        return false;

                    if (! isEmptyElement)
                    {
                        if ((int) open.size() >= maxNestingDepth)
                            return false;

                        open.push_back (tag);
                    }
                    else if (open.empty())
                    {
                        return true;
                    }
                }
            }
            else
            {
                // Only blanks between elements: the plug-in's documents carry no character data.
                if (open.empty() || ! juce::CharacterFunctions::isWhitespace (*p))
                    return false;

                ++p;
            }
        }
    }
};

/** Deepest bracket nesting of a JSON text, counting only brackets outside strings. The
    framework's parser stops at its first syntax error, so brackets it would skip as part of a
    string are never counted here either. */
int jsonNestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '{' || c == '[')
        {
            deepest = juce::jmax (deepest, ++depth);
        }
        else if (c == '}' || c == ']')
        {
            --depth;
        }
        else if (c == '"' || c == '\'')
        {
            while (! p.isEmpty())
            {
                const auto s = p.getAndAdvance();

                if (s == c)
                    break;

                if (s == '\\' && ! p.isEmpty())
                    ++p;
            }
        }
    }

    return deepest;
}

int saturate (juce::int64 value)
{
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) maxTextLength || ! XmlShapeCheck (text).accepts())
        return {};

    return juce::parseXML (text);
}

std::optional<juce::var> parseJson (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxTextLength || jsonNestingDepth (text) > maxNestingDepth)
        return std::nullopt;

    juce::var result;

    if (juce::JSON::parse (text, result).failed() || result.isVoid())
        return std::nullopt;

    return result;
}

int readInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = (*p == '-');

    if (negative)
        ++p;

    juce::int64 magnitude = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        magnitude = juce::jmin<juce::int64> (magnitude * 10 + (*p - '0'), juce::int64 (1) << 32);

    return saturate (negative ? -magnitude : magnitude);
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
