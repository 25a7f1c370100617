#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Parsers for text that comes from outside the plug-in (a host's state chunk, a preset file).

    The framework's XML and JSON parsers descend recursively and its XML parser expands DTD
    entities, so a few kilobytes of crafted nesting could exhaust a host thread's stack. These
    wrappers check the text's size and nesting first and only hand it on when both are modest. */
namespace bounded_parsing
{
/** Largest text accepted; a full state is a few tens of kilobytes. */
constexpr int maxTextLength = 4 * 1024 * 1024;

/** Deepest element or array nesting accepted; the plug-in's own documents nest three deep. */
constexpr int maxNestingDepth = 32;

/** Most attributes of one element, or members of one JSON object, accepted; the plug-in writes at
    most eight. The framework looks a name up by walking the element's or object's list. */
constexpr int maxNamesPerElement = 64;

/** Longest element, attribute or member name accepted, in bytes; the plug-in's longest has 19. */
constexpr int maxNameLength = 128;

/** Most distinct names in one document accepted; the plug-in's own documents use fewer than 30.
    The framework adds every new name to a sorted array shared by the whole process. */
constexpr int maxDistinctNames = 128;

/** Most objects and arrays in one JSON text accepted; a preset of the plug-in's holds at most 58.
    Each costs the framework an allocation of its own, many times the bytes it takes in the text. */
constexpr int maxContainers = 1024;

/** Most bytes the framework's XML parser may go over as it builds a document's attribute values,
    beyond reading them once: it appends a value's pieces one at a time (each reference, and each
    run of text after one), and every append measures and may copy the value built so far. A value
    of n bytes has at most n pieces and so costs less than n * n: a value of the plug-in's own,
    whatever it holds, reads well within this. Sixteen times the largest text accepted: one value
    of references that reaches it takes the parser about 2 ms. */
constexpr juce::int64 maxValueCopies = 16 * (juce::int64) maxTextLength;

/** Whether the bytes are UTF-8 as the standard defines it. The framework's own check lets through
    overlong forms, which its decoding reads as other characters (a zero among them) and its
    copying then measures wrongly, and encoded surrogates. */
bool isValidUtf8 (const char* bytes, size_t numBytes);

/** UTF-16 text (after its byte-order mark) up to its first zero unit, or the empty text when it
    holds a surrogate without its partner. The framework's decoding keeps each half of a pair as
    a character of its own, and a lone half too, neither of which can be stored again. */
juce::String decodeUtf16 (const char* units, size_t size, bool bigEndian);

/** Whether every character of the text is one the readers take back: no surrogate, nothing
    beyond U+10FFFF. The framework's strings can hold such characters where they were decoded
    from bytes without checks (a file's path, for one), and its XML writer would store them as
    references that no reader may accept. */
bool isStorableText (const juce::String& text);

/** The document element as the framework's parser reads it, or nothing when the text is too
    large, may nest too deeply, holds a DTD, CDATA, a processing instruction inside an element or a
    reference other than the five named entities and character codes, has an element with more
    than maxNamesPerElement attributes, names longer than maxNameLength or more than
    maxDistinctNames of them, or so many references in long attribute values that building them
    would cost the parser more than maxValueCopies, or cannot be parsed. Of an attribute named
    twice in an element only the first is kept. */
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

/** The parsed value, or nothing when the text is too large, too deeply nested, not JSON, holds more
    than maxContainers objects and arrays, an object with more than maxNamesPerElement members,
    member names longer than maxNameLength or more than maxDistinctNames of them, an escaped
    surrogate without its partner, a number whose whole part or exponent has more digits than the
    framework can add up, or a minus sign without a digit after it (where the framework would add
    up whatever follows, even past the end of the text). An escaped surrogate pair reads as the one
    character it stands for. */
std::optional<juce::var> parseJson (const juce::String& text);

/** Integer value of a text the way the framework reads one (leading blanks, a '+' or '-' sign,
    digits; the rest ignored, 0 without digits), saturated to the int range instead of wrapping. */
int readInt (const juce::String& text);

/** The number a text starts with, read as the framework reads one, except that an exponent too
    long for the framework's int (which would overflow) reads as the infinity or zero it means. */
double readDouble (const juce::String& text);

/** A number as the framework converts it, with texts read as readDouble. */
double readDouble (const juce::var& value);

/** The value as an int: numbers cut toward zero and saturated, texts as readInt, booleans 0 or 1,
    a missing value, an object or an array 0; nothing for a number that is not finite. */
std::optional<int> readInt (const juce::var& value);
} // namespace bounded_parsing
