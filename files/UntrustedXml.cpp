#include "files/UntrustedXml.h"

#include <cstring>

namespace vornxml {

namespace {

bool isContinuation (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

// Length of the valid sequence starting at p (1..4), or 0 when it is not one.
size_t sequenceLength (const unsigned char* p, size_t left) noexcept
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        if (c == 0xe0)
            low = 0xa0; // no overlong forms
        if (c == 0xed)
            high = 0x9f; // no surrogates
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        if (c == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    }
    else
        return 0;

    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (! isContinuation (p[i]))
            return 0;
    return length;
}

// Whether the document nests elements at most `limit` deep, declares no DTD
// and holds no "<?" after its first element. JUCE parses nested elements
// recursively (a deep enough document overflows the stack), expands entities
// a DOCTYPE declares into further elements, recursively too, and loops forever
// on a processing instruction inside an element that text follows
// ("<a><?x?>b</a>"); none of our formats has any of these. The scan follows
// quotes inside tags, so text in attribute values cannot hide a level. A "<?"
// is refused wherever it stands after the first element, even where quotes or
// comments seem to hide it: a broken tag makes JUCE read on differently.
bool plainAndShallow (const std::string& text, int limit) noexcept
{
    const auto startsWith = [&text] (size_t at, const char* what) { return text.compare (at, std::strlen (what), what) == 0; };
    int depth = 0;
    bool inElements = false;
    size_t i = 0;
    while ((i = text.find ('<', i)) != std::string::npos)
    {
        if (startsWith (i, "<!--"))
        {
            const auto end = text.find ("-->", i + 4);
            if (end == std::string::npos)
                return true; // unterminated: the parser stops there
            i = end + 3;
        }
        else if (startsWith (i, "<![CDATA["))
        {
            const auto end = text.find ("]]>", i + 9);
            if (end == std::string::npos)
                return true;
            i = end + 3;
        }
        else if (startsWith (i, "<!"))
        {
            return false; // DOCTYPE, ENTITY and the like
        }
        else if (startsWith (i, "<?"))
        {
            const auto end = text.find ("?>", i + 2);
            if (end == std::string::npos)
                return true;
            i = end + 2;
        }
        else if (startsWith (i, "</"))
        {
            depth = depth > 0 ? depth - 1 : 0;
            const auto end = text.find ('>', i + 2);
            if (end == std::string::npos)
                return true;
            i = end + 1;
        }
        else
        {
            if (! inElements)
            {
                inElements = true;
                if (text.find ("<?", i) != std::string::npos)
                    return false;
            }
            if (++depth > limit)
                return false;
            char quote = 0;
            size_t j = i + 1;
            for (; j < text.size(); ++j)
            {
                const char c = text[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>' || c == '<')
                    break;
            }
            if (j >= text.size())
                return true;
            if (text[j] == '>' && text[j - 1] == '/')
                --depth;
            i = text[j] == '>' ? j + 1 : j;
        }
    }
    return true;
}

constexpr int kMaxDepth = 32; // ours nest three deep

} // namespace

std::string validUtf8 (const void* data, size_t size)
{
    std::string out;
    if (data == nullptr)
        return out;
    const auto* bytes = static_cast<const unsigned char*> (data);
    size_t end = 0;
    while (end < size && bytes[end] != 0)
        ++end;

    out.reserve (end);
    for (size_t i = 0; i < end;)
    {
        if (const auto length = sequenceLength (bytes + i, end - i); length > 0)
        {
            out.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

juce::String untrustedText (const void* data, size_t size)
{
    const auto valid = validUtf8 (data, size);
    return juce::String (juce::CharPointer_UTF8 (valid.c_str()));
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const void* data, size_t size)
{
    const auto valid = validUtf8 (data, size);
    if (valid.empty() || ! plainAndShallow (valid, kMaxDepth))
        return nullptr;
    return juce::XmlDocument::parse (juce::String (juce::CharPointer_UTF8 (valid.c_str())));
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text)
{
    return parseUntrusted (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseUntrustedFile (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return nullptr;
    return parseUntrusted (bytes.getData(), bytes.getSize());
}

} // namespace vornxml
