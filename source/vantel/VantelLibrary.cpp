// Anchor of the toolkit library; the toolkit's classes live in the files beside this one.
namespace quenfold::vantel
{
int libraryVersion() noexcept
{
    return 1;
}
} // namespace quenfold::vantel
