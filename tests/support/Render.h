#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <iostream>

// Renders components to images, writes them as PNGs under renders/ of the build
// tree (printing the path, so a reviewer can open them) and reads pixels back.
namespace testsupport
{

// Paints a component and its children into an image, over a background colour
// (transparent by default) as the window behind it would show.
inline juce::Image render (juce::Component& c, float scale = 1.0f, juce::Colour background = {})
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

inline juce::File writePng (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (ZELN_RENDER_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    std::cout << "render: " << file.getFullPathName() << std::endl;
    return file;
}

// Writes a magnified copy for the eye and returns the 1:1 render, also written, for the pixel checks.
inline juce::Image renderAndSave (juce::Component& c, const juce::String& name, juce::Colour background = {},
                                  float eyeScale = 4.0f)
{
    writePng (render (c, eyeScale, background), name + "_x" + juce::String (juce::roundToInt (eyeScale)));
    auto image = render (c, 1.0f, background);
    writePng (image, name);
    return image;
}

// The pixel that contains a point given in component pixels.
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return colourDistance (a, b) <= tolerance;
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

} // namespace testsupport
