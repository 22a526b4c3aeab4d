/*
 * Turns a typed name into a file directly inside a folder, and wraps the JUCE message box as a
 * Confirmation. fileInFolder checks the text first and then the path built from it, without
 * creating anything on disk.
 */
#include "editor/UserFiles.h"

namespace UserFiles
{
namespace
{
// Both slashes are refused on every platform, whichever one is the local separator.
bool hasRefusedCharacter (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}
} // namespace

std::optional<juce::File> fileInFolder (const juce::File& folder, const juce::String& typedName,
                                        const juce::String& extension)
{
    // Trimming comes first so that " .a" is still caught by the leading dot test. The length limit
    // leaves out the extension and counts bytes: 100 two-byte letters just fit.
    const auto name = typedName.trim();
    if (name.isEmpty() || name.startsWithChar ('.') || hasRefusedCharacter (name)
        || name.getNumBytesAsUTF8() > maxNameBytes)
        return std::nullopt;

    // Not getChildFile, which reads a leading '/' or '~' as a root and resolves "..".
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + name + extension);
    if (file.getParentDirectory() != folder)
        return std::nullopt;
    return file;
}

Confirmation alertWindowFor (juce::Component& owner)
{
    return [safeOwner = juce::Component::SafePointer<juce::Component> (&owner)] (
               const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
               std::function<void (int)> answer)
    {
        // The owner is checked here because the returned function may be kept and called after it
        // has gone, and again below because it may go while the box is open.
        if (safeOwner == nullptr)
            return;
        auto options = juce::MessageBoxOptions()
                           .withTitle (title)
                           .withMessage (message)
                           .withAssociatedComponent (safeOwner.getComponent());
        for (const auto& button : buttons)
            options = options.withButton (button);
        juce::AlertWindow::showAsync (options, [safeOwner, answer = std::move (answer)] (int result)
        {
            if (safeOwner != nullptr && answer)
                answer (result);
        });
    };
}
} // namespace UserFiles
