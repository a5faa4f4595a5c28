// Preloaded into a helper process by the vCard write tests: every flush to
// disk fails as it does when the disk cannot keep the data (an I/O error of a
// failing disk, a network file system that lost its server). Exported by
// name, since the build hides symbols by default.
#include <cerrno>

#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int fsync(int)
{
    errno = EIO;
    return -1;
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int)
{
    errno = EIO;
    return -1;
}
