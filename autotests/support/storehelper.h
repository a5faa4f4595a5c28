#ifndef AMITY_STOREHELPER_H
#define AMITY_STOREHELPER_H

#include <QString>

namespace AmityTest
{

// The store helper program of the cross-process tests (autotests/store/
// amitystorehelper): the one named by AMITY_TEST_STOREHELPER when that is set,
// such as the helper of a build against the other major version of Qt, so
// that two builds are shown to share one database and one set of bus signals;
// otherwise this build's own.
inline QString storeHelperProgram()
{
    return qEnvironmentVariable("AMITY_TEST_STOREHELPER",
                                QStringLiteral(AMITY_TEST_BINDIR "/amitystorehelper"));
}

} // namespace AmityTest

#endif
