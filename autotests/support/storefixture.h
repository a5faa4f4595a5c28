#ifndef AMITY_STOREFIXTURE_H
#define AMITY_STOREFIXTURE_H

#include <QObject>

namespace AmityTest
{

// The set-up that tests of the person models share: no installed data source is
// ever loaded, every test function starts with an empty association store and
// no data source, and none is left registered at the end.
//
// A test derives from it instead of QObject; QtTest calls these slots as the
// derived test's own. A test that needs more set-up declares its own slot of
// the same name and calls the fixture's first.
class StoreFixture : public QObject
{
    Q_OBJECT
public:
    explicit StoreFixture(QObject *parent = nullptr);
    ~StoreFixture() override;

protected Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
};

} // namespace AmityTest

#endif
