#include "plugin/RegularFiles.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    #define VELMORA_POSIX_FILES 1
    #include <cerrno>
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#else
    #define VELMORA_POSIX_FILES 0
#endif

namespace quenfold::trell::plugin
{
#if VELMORA_POSIX_FILES
namespace
{
// stat follows links, like every reader of the file does.
std::optional<struct stat> statusOf (const juce::File& file)
{
    struct stat info
    {
    };

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return info;
}

class FileDescriptor
{
public:
    explicit FileDescriptor (int fdToOwn) noexcept
        : fd (fdToOwn)
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const noexcept { return fd; }

private:
    int fd;
};

// Reads until the end of the file or until more than maxBytes arrived.
std::optional<juce::MemoryBlock> readAtMost (int fd, juce::int64 maxBytes)
{
    juce::MemoryBlock content;
    char buffer[65536];

    while (static_cast<juce::int64> (content.getSize()) <= maxBytes)
    {
        const auto wanted = juce::jmin (static_cast<juce::int64> (sizeof (buffer)),
                                        maxBytes + 1 - static_cast<juce::int64> (content.getSize()));
        const auto got = ::read (fd, buffer, static_cast<size_t> (wanted));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return std::nullopt;

        if (got == 0)
            return content;

        content.append (buffer, static_cast<size_t> (got));
    }

    return std::nullopt;
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    const auto info = statusOf (file);
    return info.has_value() && S_ISREG (info->st_mode);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto infoA = statusOf (a);
    const auto infoB = statusOf (b);
    return infoA.has_value() && infoB.has_value() && infoA->st_dev == infoB->st_dev && infoA->st_ino == infoB->st_ino;
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    if (file.getFullPathName().isEmpty())
        return std::nullopt;

    // Non-blocking, so that opening a pipe without a writer returns at once; what was opened is
    // checked afterwards, so that nothing swapped in after a check is read.
    const FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info
    {
    };

    if (fd.get() < 0 || ::fstat (fd.get(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;

    return readAtMost (fd.get(), maxBytes);
}
#else
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return a.exists() && b.exists() && a.getLinkedTarget() == b.getLinkedTarget();
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    if (! isRegularFile (file))
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock content;
    // The count's type is the platform's ssize_t; an int holds any limit a caller passes.
    in.readIntoMemoryBlock (content, static_cast<int> (juce::jmin<juce::int64> (maxBytes + 1, 0x7fffffff)));

    if (static_cast<juce::int64> (content.getSize()) > maxBytes)
        return std::nullopt;

    return content;
}
#endif

bool replaceFileThroughTemporary (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target.getFullPathName().isEmpty())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! write (out))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool replaceFileWithData (const juce::File& target, const juce::MemoryBlock& data)
{
    return replaceFileThroughTemporary (target, [&data] (juce::OutputStream& out)
                                        { return out.write (data.getData(), data.getSize()); });
}
} // namespace quenfold::trell::plugin
