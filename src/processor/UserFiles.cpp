#include "processor/UserFiles.h"

namespace
{
bool writeThenReplace (const juce::File& target, const void* data, size_t numBytes)
{
    if (numBytes == 0 || target.isDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.failedToOpen())
            return false;

        const auto limit = UserFiles::failWritesAfterBytes;
        const bool cutShort = limit >= 0 && (size_t) limit < numBytes;
        const auto toWrite = cutShort ? (size_t) limit : numBytes;
        if ((toWrite > 0 && ! out.write (data, toWrite)) || cutShort)
            return false;

        // The stream's status misses a short write, hence the size check after it.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File UserFiles::getUserFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("ZELN");
}

bool UserFiles::safeReplaceFile (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeThenReplace (target, data.getData(), data.getSize());
}

bool UserFiles::safeReplaceText (const juce::File& target, const juce::String& text)
{
    return writeThenReplace (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
