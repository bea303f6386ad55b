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

namespace
{
// The new content's name beside the target: short whatever the target's name is (a target near
// the file system's 255-byte limit leaves no room for a longer one), hidden from listings, and in
// the target's own folder, so that replacing the target is a rename on one file system.
juce::File temporaryBeside (const juce::File& target)
{
    return target.getSiblingFile (".qf-" + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp");
}

enum class NewFile
{
    written,
    nameTaken,
    failed
};

#if VELMORA_POSIX_FILES
// Creates file only where no file of that name is (never writing over one, nor through a link),
// and writes all of bytes to disk; what was created is removed again when any step fails.
NewFile writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    const FileDescriptor fd (::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644));

    if (fd.get() < 0)
        return errno == EEXIST ? NewFile::nameTaken : NewFile::failed;

    const auto* data = static_cast<const char*> (bytes.getData());
    auto left = bytes.getSize();

    while (left > 0)
    {
        const auto wrote = ::write (fd.get(), data, left);

        if (wrote < 0 && errno == EINTR)
            continue;

        if (wrote <= 0)
            break;

        data += wrote;
        left -= static_cast<size_t> (wrote);
    }

    // On disk before the rename, or a crash could leave the target empty.
    if (left > 0 || ::fsync (fd.get()) != 0)
    {
        ::unlink (path);
        return NewFile::failed;
    }

    return NewFile::written;
}

bool moveOnto (const juce::File& source, const juce::File& target)
{
    return ::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}
#else
// The framework cannot create a file exclusively: a file that appears between the check and the
// opening would be appended to. The random name makes that a matter of chance, not of a user.
NewFile writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (file.exists())
        return NewFile::nameTaken;

    bool whole = false;

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return NewFile::failed;

        whole = out.write (bytes.getData(), bytes.getSize());
        out.flush();
        whole = whole && out.getStatus().wasOk();
    }

    if (! whole)
    {
        file.deleteFile();
        return NewFile::failed;
    }

    return NewFile::written;
}

// A folder in the target's place stays: the framework would take an empty one away.
bool moveOnto (const juce::File& source, const juce::File& target)
{
    return ! target.isDirectory() && source.replaceFileIn (target);
}
#endif
} // namespace

bool replaceFileThroughTemporary (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target.getFullPathName().isEmpty())
        return false;

    juce::MemoryOutputStream content;

    if (! write (content))
        return false;

    const auto bytes = content.getMemoryBlock();

    // A taken name is someone else's file: another name is tried, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto temporary = temporaryBeside (target);
        const auto created = writeNewFile (temporary, bytes);

        if (created == NewFile::nameTaken)
            continue;

        if (created == NewFile::failed)
            return false;

        if (moveOnto (temporary, target))
            return true;

        temporary.deleteFile();
        return false;
    }

    return false;
}

bool replaceFileWithData (const juce::File& target, const juce::MemoryBlock& data)
{
    return replaceFileThroughTemporary (target, [&data] (juce::OutputStream& out)
                                        { return out.write (data.getData(), data.getSize()); });
}
} // namespace quenfold::trell::plugin
