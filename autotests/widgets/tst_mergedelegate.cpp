/*
 * Checks how suggestion rows are painted, how sharp their pictures are on dense screens, and how
 * the panel under a row unfolds and folds. Tests that need rows build a Suggestions object, which
 * puts a delegate on a list view and wires the view's selection and double-click signals to the
 * delegate's slots. Each child of a row carries a Match that points by index into a separate
 * persons model. Painting tests call paint() on an image and compare single pixels, without
 * showing the view. Folding tests go through the selection model, the slot itself or simulated
 * mouse events.
 */
#include <amity/match.h>

#include "mergedelegate.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QtTest>

using Amity::Match;
using Reasons = QList<Match::MatchReason>;

namespace
{
// One distinct colour per child, so that a single pixel tells which child's picture was painted
// there.
const QColor colours[] = {Qt::red,     Qt::green,  Qt::blue,     Qt::cyan,
                          Qt::magenta, Qt::yellow, Qt::darkGreen};

// Goes through QVector because that has a constructor taking a count and a value. A count of 0
// gives an empty list, which addRow() turns into a row without children.
QList<Reasons> repeated(int count, const Reasons &reasons)
{
    return QVector<Reasons>(count, reasons).toList();
}

// The pixmap has the size of MergeDelegate::pictureSize(), so at ratio 1 it is painted unscaled
// and its colour reaches the corners that paintsPictures() probes.
QIcon colouredIcon(const QColor &colour)
{
    QPixmap pixmap(35, 35);
    pixmap.fill(colour);
    return QIcon(pixmap);
}
} // namespace

// Suggestion rows as the merge dialog builds them, over a stand-in persons model.
class Suggestions
{
public:
    // The model testers are attached while both models are still empty, so they also check every
    // row added later, and abort the test on the first inconsistency.
    Suggestions()
        : personsTester(&persons, QAbstractItemModelTester::FailureReportingMode::Fatal)
        , rowsTester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        // Row 0, Ann, is the person every suggestion belongs to. The other seven serve the
        // children, so addRow() can take at most seven entries.
        for (const char *name : {"Ann", "Bob", "Cid", "Dan", "Eve", "Fay", "Gus", "Hal"}) {
            persons.appendRow(new QStandardItem(QString::fromLatin1(name)));
        }
        // Setting the model gives the view its selection model, so the connection to
        // selectionChanged below has to come after this line.
        view.setModel(&rows);
        // The view is the parent and thereby the owner, because setItemDelegate() does not take
        // ownership.
        delegate = new MergeDelegate(&view);
        view.setItemDelegate(delegate);
        QObject::connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, delegate,
                         &MergeDelegate::onSelectedContactsChanged);
        QObject::connect(&view, &QAbstractItemView::doubleClicked, delegate,
                         &MergeDelegate::onClickContactParent);
    }

    // A row for person 0 with one child per entry of @p reasons, for persons 1, 2, ...
    QModelIndex addRow(const QString &text, const QList<Reasons> &reasons)
    {
        // Entry i pairs person 0 with person i + 1: entry 0 becomes Bob with a red icon, entry 6
        // Hal with a dark green one.
        auto *parent = item(text);
        for (int i = 0; i < reasons.size(); ++i) {
            auto *child = item(persons.item(i + 1)->text());
            child->setIcon(colouredIcon(colours[i % 7]));
            const Match match(reasons[i], persons.index(0, 0), persons.index(i + 1, 0));
            child->setData(QVariant::fromValue(match), MergeDelegate::MatchRole);
            parent->appendRow(child);
        }
        // The model takes over the item here. Only from then on does the item have a valid index
        // to return.
        rows.appendRow(parent);
        return parent->index();
    }

    // Serves parents and children alike. The new item has no owner until appendRow() takes it.
    static QStandardItem *item(const QString &text)
    {
        auto *item = new QStandardItem(text);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(MergeDelegate::pictureSize());
        item->setData(true, Amity::ExtendableItemDelegate::ShowExtensionIndicatorRole);
        return item;
    }

    // A row whose extender is missing or no label gives an empty string, so the comparison in the
    // test fails instead of crashing.
    QString panelText(const QModelIndex &index) const
    {
        auto *label = qobject_cast<QLabel *>(delegate->extender(index));
        return label ? label->text() : QString();
    }

    // The order of the members matters: each model comes before the tester that is built on it,
    // and the view comes after both, so that it is destroyed before the models it uses.
    QStandardItemModel persons;
    QAbstractItemModelTester personsTester;
    QStandardItemModel rows;
    QAbstractItemModelTester rowsTester;
    QListView view;
    MergeDelegate *delegate = nullptr;
};

// A slot ending in _data fills the table for the test of the same name, which then runs once for
// each row of it.
class MergeDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void paintsPictures_data();
    void paintsPictures();
    void picturesFollowThePixelRatio_data();
    void picturesFollowThePixelRatio();
    void sharpPicturesOnHighDensityScreens();
    void panelText_data();
    void panelText();
    void unfoldsOnSelection();
    void doubleClickToggles();
    void doubleClickOnUnselectedRow();
};

// Fixes what others may rely on by name: the class name without a namespace and the slot
// signatures in normalised form, without const, references or spaces, as indexOfSlot() compares
// them.
void MergeDelegateTest::construction()
{
    Suggestions s;
    QCOMPARE(MergeDelegate::pictureSize(), QSize(35, 35));
    QCOMPARE(s.delegate->parent(), &s.view);
    QCOMPARE(s.delegate->metaObject()->className(), "MergeDelegate");
    QVERIFY(s.delegate->metaObject()->indexOfSlot("onClickContactParent(QModelIndex)") >= 0);
    QVERIFY(s.delegate->metaObject()->indexOfSlot(
                "onSelectedContactsChanged(QItemSelection,QItemSelection)")
            >= 0);
    QVERIFY(QMetaType::type("QItemSelection") != QMetaType::UnknownType);
}

// Two widths are used so that the pictures' position must follow from the row's width. Seven
// children exceed the limit of five pictures.
void MergeDelegateTest::paintsPictures_data()
{
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("width");
    QTest::newRow("seven children, five pictures") << 7 << 600;
    QTest::newRow("two children") << 2 << 500;
    QTest::newRow("no children") << 0 << 600;
}

void MergeDelegateTest::paintsPictures()
{
    QFETCH(int, children);
    QFETCH(int, width);

    Suggestions s;
    const QModelIndex row =
        s.addRow(QStringLiteral("Ann"), repeated(children, Reasons{Match::NameMatch}));

    QStyleOptionViewItem option;
    option.initFrom(&s.view);
    // A focus frame or a selection background would change the very pixels compared below.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    option.rect = QRect(0, 0, width, 35);
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        s.delegate->paint(&painter, option, row);
    }

    // Pictures start at half the row's width, 40 pixels apart, at the row's top; five at most.
    for (int i = 0; i < 6; ++i) {
        // With a width of 600 the pictures start at 300, 340, 380, 420 and 460. The sixth place,
        // 500, has to stay white even with seven children. Offsets 1 and 33 lie just inside a
        // picture 35 pixels wide.
        const int x = width / 2 + i * 40;
        const QColor expected = i < qMin(children, 5) ? colours[i] : QColor(Qt::white);
        QCOMPARE(image.pixelColor(x + 1, 1), expected);
        QCOMPARE(image.pixelColor(x + 33, 33), expected);
        if (i < qMin(children, 5)) {
            QVERIFY(image.pixelColor(x - 1, 17) != colours[i]);
        }
    }
    // The separator, drawn even without children.
    const int line = width / 2 - 35;
    // For a width of 600 the line stands at x = 265. It covers at least rows 5 and 29 but not 3
    // and 31, so it keeps a margin above and below.
    const QColor window = option.palette.color(QPalette::Window);
    QCOMPARE(image.pixelColor(line, 5), window);
    QCOMPARE(image.pixelColor(line, 29), window);
    QVERIFY(image.pixelColor(line, 31) != window);
    QVERIFY(image.pixelColor(line, 3) != window);
}

// The photo is fitted into a square of 35 times the ratio with its proportions kept: 35 × 1.5 =
// 52.5 gives 53 pixels, and 200 × 100 at ratio 2 gives 70 × 35. Small photos are enlarged, from 20
// to 70 pixels.
void MergeDelegateTest::picturesFollowThePixelRatio_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("large photo, ratio 1") << QSize(200, 200) << 1.0 << QSize(35, 35);
    QTest::newRow("large photo, ratio 2") << QSize(200, 200) << 2.0 << QSize(70, 70);
    QTest::newRow("ratio 1.5") << QSize(200, 200) << 1.5 << QSize(53, 53);
    QTest::newRow("small photo, ratio 2") << QSize(20, 20) << 2.0 << QSize(70, 70);
    QTest::newRow("wide photo, ratio 2") << QSize(200, 100) << 2.0 << QSize(70, 35);
}

void MergeDelegateTest::picturesFollowThePixelRatio()
{
    QFETCH(QSize, source);
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QPixmap photo(source);
    photo.fill(Qt::red);
    const QPixmap picture = MergeDelegate::picture(QIcon(photo), ratio);
    QCOMPARE(picture.size(), pixels);
    QCOMPARE(picture.devicePixelRatio(), ratio);
    // An icon without a picture must give a null pixmap, not a blank one of the requested size.
    QVERIFY(MergeDelegate::picture(QIcon(), ratio).isNull());
}

void MergeDelegateTest::sharpPicturesOnHighDensityScreens()
{
    // Stripes one pixel wide at twice the picture's size: drawn at 35 pixels
    // and scaled up, two neighbouring pixels would have the same colour.
    QImage stripes(70, 70, QImage::Format_ARGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y) {
            stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
        }
    }
    Suggestions s;
    const QModelIndex row = s.addRow(QStringLiteral("Ann"), repeated(1, Reasons{Match::NameMatch}));
    // Replaces the plain icon that addRow() has set, whose single colour could not show any
    // scaling.
    s.rows.itemFromIndex(row)->child(0)->setIcon(QIcon(QPixmap::fromImage(stripes)));

    QStyleOptionViewItem option;
    option.initFrom(&s.view);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    option.rect = QRect(0, 0, 600, 35);
    // The image has 1200 × 70 pixels but, at ratio 2, measures 600 × 35 points, so the option's
    // rectangle stays in points.
    QImage image(option.rect.size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::gray);
    {
        QPainter painter(&image);
        s.delegate->paint(&painter, option, row);
    }
    // The picture begins at half the row, 300 points: pixel 600.
    for (int x = 600; x < 670; x += 16) {
        QCOMPARE(image.pixelColor(x, 30), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x + 1, 30), QColor(Qt::white));
    }
}

void MergeDelegateTest::panelText_data()
{
    QTest::addColumn<QList<Reasons>>("reasons");
    QTest::addColumn<QString>("text");

    QTest::newRow("no children") << QList<Reasons>{} << QString();
    QTest::newRow("no reason texts") << QList<Reasons>{Reasons{}} << QStringLiteral("Bob: <p/>");
    QTest::newRow("two reasons") << QList<Reasons>{Reasons{Match::NameMatch, Match::EmailMatch}}
                                 << QStringLiteral("Bob: Name, E-mail<p/>");
    QTest::newRow("seven persons")
        << repeated(7, Reasons{Match::NameMatch})
        << QStringLiteral("Bob: Name<p/>Cid: Name<p/>Dan: Name<p/>Eve: Name<p/>"
                          "Fay: Name<p/>Gus: Name<p/>Hal: Name<p/>");
}

void MergeDelegateTest::panelText()
{
    QFETCH(QList<Reasons>, reasons);
    QFETCH(QString, text);

    Suggestions s;
    const QModelIndex row = s.addRow(QStringLiteral("Ann"), reasons);
    // The caller owns the panel although the view is its parent. Being declared after s, it is
    // deleted first and removes itself from the view's children, so it is not deleted twice.
    std::unique_ptr<QWidget> panel(s.delegate->buildMultipleLineLabel(row));
    auto *label = qobject_cast<QLabel *>(panel.get());
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->parentWidget(), &s.view);
    QCOMPARE(label->alignment(), Qt::AlignLeft);
    QCOMPARE(label->frameStyle(), 0x36);
}

void MergeDelegateTest::unfoldsOnSelection()
{
    Suggestions s;
    const QModelIndex first = s.addRow(QStringLiteral("Ann"), {Reasons{Match::NameMatch}});
    const QModelIndex second =
        s.addRow(QStringLiteral("Ann 2"), {Reasons{Match::NameMatch}, Reasons{}});
    const QModelIndex third = s.addRow(QStringLiteral("Ann 3"), {Reasons{Match::NameMatch}});
    s.view.show();
    // isVisible() is true only when the window around the panel is shown too, hence the wait
    // before any selection.
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));

    s.view.selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
    QVERIFY(s.delegate->isExtended(first));
    QCOMPARE(s.panelText(first), QStringLiteral("Bob: Name<p/>"));
    QVERIFY(s.delegate->extender(first)->isVisible());

    s.view.selectionModel()->select(second, QItemSelectionModel::ClearAndSelect);
    QVERIFY(!s.delegate->isExtended(first));
    QVERIFY(s.delegate->isExtended(second));
    QCOMPARE(s.panelText(second), QStringLiteral("Bob: Name<p/>Cid: <p/>"));

    // Folded by a double click in between, the row stays folded when the selection moves on.
    s.delegate->onClickContactParent(second);
    QVERIFY(!s.delegate->isExtended(second));
    s.view.selectionModel()->select(third, QItemSelectionModel::ClearAndSelect);
    QVERIFY(!s.delegate->isExtended(second));
    QVERIFY(s.delegate->isExtended(third));
}

void MergeDelegateTest::doubleClickToggles()
{
    Suggestions s;
    const QModelIndex row = s.addRow(QStringLiteral("Ann"), {Reasons{Match::NameMatch}});
    s.delegate->onClickContactParent(row);
    // QPointer becomes null when the panel is destroyed. That may take a turn of the event loop
    // after folding, so the check below waits for it.
    QPointer<QWidget> firstPanel = s.delegate->extender(row);
    QVERIFY(firstPanel);
    s.delegate->onClickContactParent(row);
    QVERIFY(!s.delegate->isExtended(row));
    QTRY_VERIFY(firstPanel.isNull());
    s.delegate->onClickContactParent(row);
    QVERIFY(s.delegate->isExtended(row));
    QCOMPARE(s.panelText(row), QStringLiteral("Bob: Name<p/>"));
}

void MergeDelegateTest::doubleClickOnUnselectedRow()
{
    Suggestions s;
    s.addRow(QStringLiteral("Ann"), {Reasons{Match::NameMatch}});
    const QModelIndex row = s.addRow(QStringLiteral("Ann 2"), {Reasons{Match::NameMatch}});
    // The view is sized and shown before the row's centre is taken, since the clicks are aimed at
    // that point in the viewport.
    s.view.resize(400, 200);
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    QSignalSpy doubleClicked(&s.view, &QAbstractItemView::doubleClicked);

    // The first press selects and unfolds the row; the double click folds it
    // again. A double click arrives as press, release, press, double click, release.
    const QPoint centre = s.view.visualRect(row).center();
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(s.delegate->isExtended(row));
    QTest::mousePress(s.view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(s.view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(s.view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(doubleClicked.count(), 1);
    QVERIFY(s.view.selectionModel()->isSelected(row));
    QVERIFY(!s.delegate->isExtended(row));
    QCOMPARE(s.rows.itemFromIndex(row)->checkState(), Qt::Unchecked);
}

QTEST_MAIN(MergeDelegateTest)
#include "tst_mergedelegate.moc"
