/*
 * Checks that an extendable item delegate keeps a panel widget attached to a list row for as long
 * as the row is extended. Each test builds a Fixture, which joins a model, a model tester, a list
 * view and the delegate. Panels go in through extendItem(); then the row, view, model or panel is
 * changed, and the result is read from row rectangles, panel geometry, signals and the panel's
 * survival. Layout and deletion may wait for the event loop, so checks that allow a delay use the
 * QTRY macros. The last test paints a row into an image and inspects its pixels.
 */
#include <amity/extendableitemdelegate.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest>

#include "screenshot.h"

using Amity::ExtendableItemDelegate;

namespace
{
// Nothing here passes this number to the delegate, so it must equal the role from which the
// delegate reads whether a row gets an arrow; drawsArrows() depends on that.
constexpr int indicatorRole = Qt::UserRole + 200;

// The label has no parent, so it belongs to the caller until the delegate takes it. The fixed
// height of 40 is part of the arithmetic in drawsArrows().
QLabel *makePanel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setFixedHeight(40);
    return label;
}

QPixmap filled(const QColor &colour)
{
    QPixmap pixmap(15, 15);
    pixmap.fill(colour);
    return pixmap;
}
} // namespace

// A list view over a standard item model, with the delegate installed.
class Fixture
{
public:
    explicit Fixture(int rows = 5)
        : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        for (int row = 0; row < rows; ++row) {
            auto *item = new QStandardItem(QStringLiteral("row %1").arg(row));
            item->setData(true, indicatorRole);
            model.appendRow(item);
        }
        view.setModel(&model);
        delegate = new ExtendableItemDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(300, 200);
        view.show();
    }

    // A plain index goes stale when rows move, so the tests ask again after a change or keep a
    // persistent index.
    QModelIndex row(int number) const
    {
        return model.index(number, 0);
    }

    // The declaration order matters: the tester is built on the model, and members are destroyed
    // in reverse, so the view goes before the model it shows.
    QStandardItemModel model;
    QAbstractItemModelTester tester;
    QListView view;
    ExtendableItemDelegate *delegate = nullptr;
};

class ExtendableItemDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extendPlacesPanelUnderRow();
    void contractRemovesAndDisposesPanel();
    void panelFollowsScrolling();
    void panelFollowsRelayout_data();
    void panelFollowsRelayout();
    void panelGoesWithItsRow_data();
    void panelGoesWithItsRow();
    void replacingAndMovingPanels();
    void rejectsBadInput();
    void panelDeletedFromOutside();
    void deletingDelegateDeletesPanels();
    void drawsArrows_data();
    void drawsArrows();
};

void ExtendableItemDelegateTest::extendPlacesPanelUnderRow()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // Taken before the panel is added, as the baseline for how much row 1 grows and how far row 2
    // moves.
    const QRect folded = f.view.visualRect(f.row(1));
    const QRect nextFolded = f.view.visualRect(f.row(2));
    QVERIFY(!f.delegate->isExtended(f.row(1)));

    QSignalSpy created(f.delegate, &ExtendableItemDelegate::extenderCreated);
    QPointer<QLabel> panel = makePanel(QStringLiteral("details"));
    f.delegate->extendItem(panel, f.row(1));

    QVERIFY(f.delegate->isExtended(f.row(1)));
    QVERIFY(!f.delegate->isExtended(f.row(0)));
    QCOMPARE(f.delegate->extender(f.row(1)), panel.data());
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).value<QWidget *>(), panel.data());
    QCOMPARE(panel->parentWidget(), f.view.viewport());
    QVERIFY(panel->isVisible());

    // The row grows by the panel's height; the rows below move down.
    const QRect unfolded = f.view.visualRect(f.row(1));
    QVERIFY(unfolded.height() >= folded.height() + panel->height());
    QVERIFY(unfolded.contains(panel->geometry()));
    QVERIFY(panel->geometry().top() >= unfolded.top() + folded.height());
    // Row 2 has to move down by exactly what row 1 gained. The check polls because the view may
    // lay out its rows later.
    QTRY_COMPARE(f.view.visualRect(f.row(2)).top() - nextFolded.top(),
                 unfolded.height() - folded.height());
    QVERIFY(unfolded.contains(panel->geometry()));
    QVERIFY(!saveScreenshot(&f.view, QStringLiteral("extendable-delegate")).isEmpty());
}

void ExtendableItemDelegateTest::contractRemovesAndDisposesPanel()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const int foldedHeight = f.view.visualRect(f.row(3)).height();
    QPointer<QLabel> panel = makePanel(QStringLiteral("details"));
    f.delegate->extendItem(panel, f.row(3));
    QVERIFY(f.view.visualRect(f.row(3)).height() > foldedHeight);

    QSignalSpy destroyedSpy(f.delegate, &ExtendableItemDelegate::extenderDestroyed);
    f.delegate->contractItem(f.row(3));
    QVERIFY(!f.delegate->isExtended(f.row(3)));
    QCOMPARE(f.delegate->extender(f.row(3)), nullptr);
    QCOMPARE(destroyedSpy.count(), 1);
    // The row still exists after contracting, so the signal names a valid index, unlike in
    // panelGoesWithItsRow(), where it must be invalid.
    QCOMPARE(destroyedSpy.at(0).at(1).toModelIndex(), f.row(3));
    QCOMPARE(f.view.visualRect(f.row(3)).height(), foldedHeight);
    QTRY_VERIFY(panel.isNull());

    // Contracting a folded row is harmless.
    f.delegate->contractItem(f.row(3));
    QCOMPARE(destroyedSpy.count(), 1);
}

void ExtendableItemDelegateTest::panelFollowsScrolling()
{
    Fixture f(60);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QPointer<QLabel> panel = makePanel(QStringLiteral("details"));
    f.delegate->extendItem(panel, f.row(8));
    // The distance from the row's corner, not the absolute position, is what scrolling must leave
    // unchanged.
    const QPoint offset = panel->pos() - f.view.visualRect(f.row(8)).topLeft();

    QScrollBar *scrollBar = f.view.verticalScrollBar();
    QVERIFY(scrollBar->maximum() > 0);
    // The largest value takes row 8 out of view; the final steps to 1 and then 0 show whether the
    // panel is off by a single scroll step.
    for (int value : {scrollBar->maximum() / 2, scrollBar->maximum(), 1, 0}) {
        scrollBar->setValue(value);
        QTRY_COMPARE(panel->pos() - f.view.visualRect(f.row(8)).topLeft(), offset);
    }
}

void ExtendableItemDelegateTest::panelFollowsRelayout_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("rows inserted above") << QStringLiteral("insert");
    QTest::newRow("rows removed above") << QStringLiteral("remove");
    QTest::newRow("rows sorted") << QStringLiteral("sort");
    QTest::newRow("view resized") << QStringLiteral("resize");
}

void ExtendableItemDelegateTest::panelFollowsRelayout()
{
    QFETCH(QString, change);
    Fixture f(6);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QPointer<QLabel> panel = makePanel(QStringLiteral("details"));
    // The persistent index follows the row: row 3 of 6 becomes row 5 after the insert, 1 after the
    // removal and 2 after the descending sort.
    const QPersistentModelIndex row(f.row(3));
    f.delegate->extendItem(panel, row);
    const QPoint offset = panel->pos() - f.view.visualRect(row).topLeft();
    // The gap on the right shows whether the panel's width follows the view's; the top-left offset
    // alone would miss that after a resize.
    const int widthMargin = f.view.visualRect(row).right() - panel->geometry().right();

    if (change == QLatin1String("insert")) {
        f.model.insertRows(0, 2);
    } else if (change == QLatin1String("remove")) {
        f.model.removeRows(0, 2);
    } else if (change == QLatin1String("sort")) {
        f.model.sort(0, Qt::DescendingOrder);
    } else {
        f.view.resize(420, 260);
    }
    QVERIFY(row.isValid());
    QVERIFY(f.delegate->isExtended(row));
    QTRY_COMPARE(panel->pos() - f.view.visualRect(row).topLeft(), offset);
    QTRY_COMPARE(f.view.visualRect(row).right() - panel->geometry().right(), widthMargin);
}

void ExtendableItemDelegateTest::panelGoesWithItsRow_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("row removed") << false;
    QTest::newRow("model reset") << true;
}

void ExtendableItemDelegateTest::panelGoesWithItsRow()
{
    QFETCH(bool, reset);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QPointer<QLabel> panel = makePanel(QStringLiteral("details"));
    f.delegate->extendItem(panel, f.row(2));
    QSignalSpy destroyedSpy(f.delegate, &ExtendableItemDelegate::extenderDestroyed);
    if (reset) {
        f.model.clear();
    } else {
        f.model.removeRow(2);
    }
    QCOMPARE(destroyedSpy.count(), 1);
    // When the row is removed or the model is reset there is no index left to report, so the
    // signal must carry an invalid one.
    QVERIFY(!destroyedSpy.at(0).at(1).toModelIndex().isValid());
    QTRY_VERIFY(panel.isNull());
    // After a reset the loop has no rows to visit; after the removal it checks the 4 that remain,
    // including the one that moved up into place 2.
    for (int i = 0; i < f.model.rowCount(); ++i) {
        QVERIFY(!f.delegate->isExtended(f.row(i)));
    }
}

void ExtendableItemDelegateTest::replacingAndMovingPanels()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QPointer<QLabel> first = makePanel(QStringLiteral("first"));
    QPointer<QLabel> second = makePanel(QStringLiteral("second"));
    f.delegate->extendItem(first, f.row(0));
    f.delegate->extendItem(second, f.row(0));
    QCOMPARE(f.delegate->extender(f.row(0)), second.data());
    QTRY_VERIFY(first.isNull());

    // Handing a shown panel to another row moves it there.
    f.delegate->extendItem(second, f.row(4));
    QVERIFY(!f.delegate->isExtended(f.row(0)));
    QCOMPARE(f.delegate->extender(f.row(4)), second.data());
    QVERIFY(f.view.visualRect(f.row(4)).contains(second->geometry()));

    f.delegate->extendItem(makePanel(QStringLiteral("third")), f.row(1));
    QVERIFY(f.delegate->isExtended(f.row(1)));
    f.delegate->contractAll();
    QVERIFY(!f.delegate->isExtended(f.row(1)));
    QVERIFY(!f.delegate->isExtended(f.row(4)));
    QTRY_VERIFY(second.isNull());
}

void ExtendableItemDelegateTest::rejectsBadInput()
{
    Fixture f;
    QStandardItemModel otherModel;
    const QAbstractItemModelTester otherTester(
        &otherModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    otherModel.appendRow(new QStandardItem(QStringLiteral("elsewhere")));
    // The panel lives on the stack: a delegate that adopted it and later deleted it would free
    // memory that was never on the heap.
    QLabel panel(QStringLiteral("kept"));

    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^ExtendableItemDelegate: cannot extend")));
    f.delegate->extendItem(nullptr, f.row(0));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^ExtendableItemDelegate: cannot extend")));
    f.delegate->extendItem(&panel, QModelIndex());
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^ExtendableItemDelegate: cannot extend")));
    f.delegate->extendItem(&panel, otherModel.index(0, 0));

    // The widget is left to its owner, untouched.
    QCOMPARE(panel.parentWidget(), nullptr);
    QVERIFY(!f.delegate->isExtended(f.row(0)));
    QVERIFY(!f.delegate->isExtended(otherModel.index(0, 0)));
}

void ExtendableItemDelegateTest::panelDeletedFromOutside()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const int foldedHeight = f.view.visualRect(f.row(1)).height();
    auto *panel = makePanel(QStringLiteral("short-lived"));
    f.delegate->extendItem(panel, f.row(1));
    // The test runs no event loop between the delete and the checks, so the delegate has to notice
    // the loss at once and fold the row.
    delete panel;
    QVERIFY(!f.delegate->isExtended(f.row(1)));
    QCOMPARE(f.view.visualRect(f.row(1)).height(), foldedHeight);
}

void ExtendableItemDelegateTest::deletingDelegateDeletesPanels()
{
    Fixture f;
    QPointer<QLabel> panel = makePanel(QStringLiteral("details"));
    f.delegate->extendItem(panel, f.row(0));
    // The view does not own its delegate and would go on using the pointer, so the delegate is
    // detached before the delete. The panel check that follows does not poll: the panel must be
    // gone when the destructor returns.
    f.view.setItemDelegate(nullptr);
    delete f.delegate;
    QVERIFY(panel.isNull());
}

void ExtendableItemDelegateTest::drawsArrows_data()
{
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("pixmaps");
    // An invalid colour means that no exact pixel is expected; the indicator column then decides
    // whether some mark or none at all must appear.
    QTest::addColumn<QColor>("expected");

    QTest::newRow("folded") << true << false << true << QColor(Qt::red);
    QTest::newRow("unfolded") << true << true << true << QColor(Qt::blue);
    QTest::newRow("no indicator") << false << false << true << QColor();
    // Without pixmaps (no icon theme) the style draws an arrow.
    QTest::newRow("folded, style arrow") << true << false << false << QColor();
    QTest::newRow("unfolded, style arrow") << true << true << false << QColor();
}

void ExtendableItemDelegateTest::drawsArrows()
{
    QFETCH(bool, indicator);
    QFETCH(bool, extended);
    QFETCH(bool, pixmaps);
    QFETCH(QColor, expected);

    Fixture f(1);
    // With the text gone, marks in the strip examined below can be put down to the arrow.
    f.model.item(0)->setText(QString());
    f.model.item(0)->setData(indicator, indicatorRole);
    if (pixmaps) {
        f.delegate->setExtendPixmap(filled(Qt::red));
        f.delegate->setContractPixmap(filled(Qt::blue));
        QCOMPARE(f.delegate->extendPixmap().size(), QSize(15, 15));
    }
    if (extended) {
        f.delegate->extendItem(makePanel(QString()), f.row(0));
    }

    QStyleOptionViewItem option;
    option.initFrom(&f.view);
    // A focus frame would be counted among the marked pixels.
    option.state &= ~QStyle::State_HasFocus;
    const QSize hint = f.delegate->sizeHint(option, f.row(0));
    option.rect = QRect(QPoint(0, 0), QSize(200, hint.height()));
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        f.delegate->paint(&painter, option, f.row(0));
    }
    // The arrow sits at the left of the row's own (folded) part.
    const int itemHeight = extended ? hint.height() - 42 : hint.height();
    // An extended hint is 42 higher than the folded row: 40 for the panel and 2 extra. The
    // 15-pixel arrow starts at x = 4, so its centre is at 4 + 7 = 11, halfway down the row.
    const QPoint arrowCentre(4 + 15 / 2, itemHeight / 2);
    int marked = 0;
    for (int y = 0; y < itemHeight; ++y) {
        // The strip of 23 pixels is the 15-pixel arrow with 4 on each side.
        for (int x = 0; x < 23; ++x) {
            marked += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        }
    }
    if (expected.isValid()) {
        QCOMPARE(image.pixelColor(arrowCentre), expected);
    } else if (indicator) {
        QVERIFY2(marked > 3, "no arrow drawn");
    } else {
        QCOMPARE(marked, 0);
    }
}

QTEST_MAIN(ExtendableItemDelegateTest)
#include "tst_extendableitemdelegate.moc"
