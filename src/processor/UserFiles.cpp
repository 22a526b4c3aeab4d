#include "processor/UserFiles.h"

juce::File UserFiles::getUserFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("ZELN");
}

bool UserFiles::safeReplaceFile (const juce::File& target, const void* data, size_t numBytes)
{
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;

        const bool cutShort = failWritesAfterBytes >= 0 && (size_t) failWritesAfterBytes < numBytes;
        const auto toWrite = cutShort ? (size_t) failWritesAfterBytes : numBytes;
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

bool UserFiles::safeReplaceFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return safeReplaceFile (target, bytes.getData(), bytes.getSize());
}

bool UserFiles::safeReplaceFile (const juce::File& target, const juce::String& text)
{
    return safeReplaceFile (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
