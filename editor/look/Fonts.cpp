#include "Fonts.h"

#include "BinaryData.h"

const char* const kSansFace = "DejaVu Sans";

juce::Font sans (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height,
                       bold ? juce::Font::bold : juce::Font::plain);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

namespace {

// Holds the display typeface. A typeface kept in a plain static would outlive
// the framework's shutdown; this holder is deleted with the framework and made
// again should the framework start once more in the same process.
class MarkerFace : public juce::DeletedAtShutdown
{
public:
    MarkerFace()
        : face (juce::Typeface::createSystemTypefaceFor (BinaryData::PermanentMarker_400Regular_ttf,
                                                         (size_t) BinaryData::PermanentMarker_400Regular_ttfSize))
    {
    }

    ~MarkerFace() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr face;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (MarkerFace)
};

JUCE_IMPLEMENT_SINGLETON (MarkerFace)

} // namespace

juce::Font markerFont (float height)
{
    const auto& face = MarkerFace::getInstance()->face;
    if (face == nullptr)
        return sans (height, true);
    return juce::Font (face).withHeight (height);
}

void useEditorSansFace (juce::LookAndFeel& look)
{
    look.setDefaultSansSerifTypefaceName (kSansFace);
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (kSansFace);
}
