#include "processor/UserFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr mode_t lockFileMode = 0644;
constexpr int lockRetryMs = 10;

// A lock owned by the open file: Linux's own kind; elsewhere the process-wide kind.
#ifdef F_OFD_SETLK
constexpr int ownLock = F_OFD_SETLK;
#else
constexpr int ownLock = F_SETLK;
#endif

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

// A regular file read through its descriptor: it was checked after it was opened, so what is
// read is what was checked, and it can neither block nor run on past its length.
class RegularFileStream : public juce::InputStream
{
public:
    RegularFileStream (int fd, juce::int64 size) : handle (fd), length (size) {}
    ~RegularFileStream() override { ::close (handle); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0 || ::lseek (handle, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto wanted = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (maxBytes, 0), length - position);
        size_t done = 0;
        while (done < wanted)
        {
            const auto n = ::read (handle, static_cast<char*> (destination) + done, wanted - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += (size_t) n;
        }
        position += (juce::int64) done;
        return (int) done;
    }

private:
    const int handle;
    const juce::int64 length;
    juce::int64 position = 0;
};
} // namespace

std::unique_ptr<juce::InputStream> UserFiles::openRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
    {
        ::close (fd);
        return nullptr;
    }
    return std::make_unique<RegularFileStream> (fd, (juce::int64) info.st_size);
}

bool UserFiles::readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    auto in = openRegularFile (file, maxBytes);
    if (in == nullptr)
        return false;
    const auto size = in->getTotalLength();
    out.setSize ((size_t) size);
    if (size > 0 && in->read (out.getData(), (int) size) != (int) size)
    {
        out.reset();
        return false;
    }
    return true;
}

bool UserFiles::isHidden (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}

juce::Array<juce::File> UserFiles::listRegularFiles (const juce::File& folder, const juce::String& pattern)
{
    juce::Array<juce::File> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
    {
        struct stat info {};
        if (! isHidden (file) && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            files.add (file);
    }
    return files;
}

juce::File UserFiles::getUserFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("ZELN");
}

juce::String UserFiles::turnLockName (const juce::File& target)
{
    // Beside the target, so that each user folder has a lock of its own. Builds that took the
    // turn with juce::InterProcessLock used the same file.
    return target.getSiblingFile ("." + target.getFileName() + ".lock").getFullPathName();
}

UserFiles::FileTurn::FileTurn (const juce::File& target, int timeoutMs)
{
    const int fd = ::open (turnLockName (target).toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, lockFileMode);
    if (fd < 0)
        return;

    // The whole file, write-locked: the same range and kind as InterProcessLock's, so that the
    // two exclude each other, but on the open file rather than the process.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const auto end = juce::Time::currentTimeMillis() + juce::jmax (timeoutMs, 0);
    for (;;)
    {
        if (::fcntl (fd, ownLock, &whole) == 0)
        {
            handle = fd;
            return;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if ((error != EAGAIN && error != EACCES) || juce::Time::currentTimeMillis() >= end)
            break;
        juce::Thread::sleep (lockRetryMs);
    }
    ::close (fd);
}

UserFiles::FileTurn::~FileTurn()
{
    // Closing the file ends the lock.
    if (handle >= 0)
        ::close (handle);
}

bool UserFiles::safeReplaceFile (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeThenReplace (target, data.getData(), data.getSize());
}

bool UserFiles::safeReplaceText (const juce::File& target, const juce::String& text)
{
    return writeThenReplace (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
