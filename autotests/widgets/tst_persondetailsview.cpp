/*
 * Checks the view that shows one person as a header above a form of captions and values, and the
 * built-in factories that make those values. Before each test function init() installs three
 * contacts afresh and keeps their source, through which tests change a contact while a view shows
 * it. Tests pass a PersonData to setPerson() and read the result back through small helpers that
 * walk the view's layout. Making a view emits a warning about one plug-in, so
 * expectSkippedPlugin() has to be called once before each view is made. The built-in factories are
 * also called directly, without a view.
 */
#include <amity/persondata.h>
#include <amity/persondetailsview.h>

#include "corefieldsplugin.h"
#include "emailfieldsplugin.h"
#include "widgetsfixture.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

using Amity::PersonData;
using Amity::PersonDetailsView;
using Rows = QList<QPair<QString, QString>>;

namespace
{
const QString alice = QStringLiteral("fake://alice");
const QString bob = QStringLiteral("fake://bob");
const QString carol = QStringLiteral("fake://carol");

// The text a value widget shows: its own text, or its labels' texts joined by "|".
QString valueText(QWidget *value)
{
    if (auto *label = qobject_cast<QLabel *>(value)) {
        return label->text();
    }
    QStringList texts;
    const QList<QLabel *> labels =
        value->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QLabel *label : labels) {
        texts.append(label->text());
    }
    return texts.join(QLatin1Char('|'));
}

// Item 0 of the layout is the header, item 1 the area with the rows. A rebuild replaces this
// widget, so it has to be fetched again after each change instead of being kept.
QWidget *fieldArea(const PersonDetailsView &view)
{
    return view.layout()->itemAt(1)->widget();
}

// The rows under the header: caption and value text.
Rows rows(const PersonDetailsView &view)
{
    Rows result;
    // An area without a form layout counts as having no rows, which is how an empty view can be
    // compared with an empty list.
    auto *form = qobject_cast<QFormLayout *>(fieldArea(view)->layout());
    if (!form) {
        return result;
    }
    for (int row = 0; row < form->rowCount(); ++row) {
        auto *caption = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        QWidget *value = form->itemAt(row, QFormLayout::FieldRole)->widget();
        result.append({caption ? caption->text() : QString(), valueText(value)});
    }
    return result;
}

// Finds the label by its object name, at any depth; the result is nullptr when there is none.
QLabel *headerLabel(const PersonDetailsView &view, const char *name)
{
    return view.findChild<QLabel *>(QLatin1String(name));
}

// Every view tries the plug-in whose object is no factory; the plug-in
// facility reports it and the view leaves it out.
void expectSkippedPlugin()
{
    // One call covers one message. An expected message that does not arrive fails the test, so the
    // call belongs only where a view is really made.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "Could not create an instance of Amity::AbstractFieldWidgetFactory .*amitywidgetstest_notafactory")));
}

QString nameShown(const PersonDetailsView &view)
{
    return headerLabel(view, "nameLabel")->text();
}
} // namespace

class PersonDetailsViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void newViewIsEmpty();
    void headerForm();
    void rowsFromFactories_data();
    void rowsFromFactories();
    void header();
    void rebuildsOnDataChanged();
    void switchingPersons();
    void setPersonBySignature();
    void personDestroyedWhileShown();
    void builtInFactories_data();
    void builtInFactories();
    void markupShownAsText();

private:
    // Points to the source installed by the latest init(). Changes made through it reach the
    // PersonData objects of the running test.
    AmityTest::FakeContactSource *m_source = nullptr;
};

void PersonDetailsViewTest::initTestCase()
{
    WidgetsTest::useTestPlugins();
}

void PersonDetailsViewTest::init()
{
    // Alice has every kind of value and a picture twice as wide as high. Bob has a single "email"
    // but no address list, and Carol has an empty name with two addresses.
    m_source = WidgetsTest::installSource({
        {alice,
         {{QStringLiteral("name"), QStringLiteral("Alice")},
          {QStringLiteral("all-email"), QStringList{QStringLiteral("alice@example.org")}},
          {QStringLiteral("nickname"), QStringLiteral("Al")},
          {QStringLiteral("telepathy-presence"), QStringLiteral("available")},
          {QStringLiteral("picture"), WidgetsTest::picture(Qt::red, QSize(200, 100))}}},
        {bob,
         {{QStringLiteral("name"), QStringLiteral("Bob")},
          {QStringLiteral("email"), QStringLiteral("bob@example.org")}}},
        {carol,
         {{QStringLiteral("name"), QString()},
          {QStringLiteral("all-email"),
           QStringList{QStringLiteral("c1@example.org"), QStringLiteral("c2@example.org")}}}},
    });
}

// Before a person is set, the avatar label shows a placeholder text, while the other header labels
// and the rows are empty.
void PersonDetailsViewTest::newViewIsEmpty()
{
    expectSkippedPlugin();
    PersonDetailsView view;
    QCOMPARE(headerLabel(view, "avatarPixmapLabel")->text(), QStringLiteral("Avatar"));
    QCOMPARE(headerLabel(view, "nameLabel")->text(), QString());
    QCOMPARE(headerLabel(view, "presencePixmapLabel")->text(), QString());
    QCOMPARE(headerLabel(view, "detailsLabel")->text(), QString());
    QVERIFY(rows(view).isEmpty());
}

void PersonDetailsViewTest::headerForm()
{
    expectSkippedPlugin();
    PersonDetailsView view;
    auto *host = view.findChild<QWidget *>(QStringLiteral("PersonDetailsPresentation"));
    QVERIFY(host);
    // 16777215 is Qt's default maximum for a widget's size, so the width is unlimited and only the
    // height is held at 96.
    QCOMPARE(host->maximumSize(), QSize(16777215, 96));
    QCOMPARE(view.layout()->indexOf(host), 0);
    auto *grid = host->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));

    const struct
    {
        const char *name;
        int row, column, rowSpan, columnSpan;
        QSize maximum;
    } cells[] = {
        {"avatarPixmapLabel", 0, 0, 4, 1, QSize(96, 96)},
        {"presencePixmapLabel", 0, 1, 1, 1, QSize(64, 64)},
        {"nameLabel", 0, 2, 1, 1, QSize(16777215, 16777215)},
        {"detailsLabel", 1, 2, 1, 1, QSize(16777215, 16777215)},
    };
    // The avatar spans four rows in the first column, with the presence to its right, then the
    // name and the details below the name. Labels are found by object name, so renaming one fails
    // here first.
    for (const auto &cell : cells) {
        QLabel *label = headerLabel(view, cell.name);
        QVERIFY2(label, cell.name);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}),
                 QVector<int>({cell.row, cell.column, cell.rowSpan, cell.columnSpan}));
        QCOMPARE(label->maximumSize(), cell.maximum);
    }
    QCOMPARE(headerLabel(view, "avatarPixmapLabel")->sizePolicy().horizontalPolicy(),
             QSizePolicy::Preferred);

    // The spacers: the horizontal one right of the name, the vertical one under the details.
    bool horizontal = false;
    bool vertical = false;
    for (int i = 0; i < grid->count(); ++i) {
        // spacerItem() gives nullptr for an item that holds a widget or a layout, and those are
        // skipped.
        QSpacerItem *spacer = grid->itemAt(i)->spacerItem();
        if (!spacer) {
            continue;
        }
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // The direction in which a spacer expands tells the two apart. A flag stays false when its
        // spacer is missing, and becomes false when the cell or the size is wrong, so the two
        // checks at the end cover all of it.
        if (spacer->expandingDirections() == Qt::Horizontal) {
            horizontal = row == 0 && column == 3 && spacer->sizeHint() == QSize(40, 20);
        } else if (spacer->expandingDirections() == Qt::Vertical) {
            vertical = row == 2 && column == 2 && spacer->sizeHint() == QSize(20, 40);
        }
    }
    QVERIFY(horizontal);
    QVERIFY(vertical);
}

// The expected rows are compared in order. Alice's picture and presence get no row of their own.
void PersonDetailsViewTest::rowsFromFactories_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<Rows>("expected");

    // Built-in rows first, then the plug-in's row even though its sort weight is 0.
    QTest::newRow("every row")
        << alice
        << Rows{{QStringLiteral("name:"), QStringLiteral("Alice")},
                {QStringLiteral("all-email:"), QStringLiteral("alice@example.org")},
                {QStringLiteral("E-mail:"), QStringLiteral("alice@example.org")},
                {QStringLiteral("Nickname:"), QStringLiteral("Al")}};
    // "email" alone is no address list, and no factory shows it.
    QTest::newRow("no addresses, no nickname")
        << bob << Rows{{QStringLiteral("name:"), QStringLiteral("Bob")}};
    // Two addresses do not convert to one text: only the e-mail row lists them.
    QTest::newRow("empty name, two addresses")
        << carol
        << Rows{{QStringLiteral("E-mail:"), QStringLiteral("c1@example.org|c2@example.org")}};
    // A URI that no source knows gives a view without rows, not an error.
    QTest::newRow("unknown person") << QStringLiteral("amity://4711") << Rows{};
}

void PersonDetailsViewTest::rowsFromFactories()
{
    QFETCH(QString, uri);
    QFETCH(Rows, expected);

    // The person is made before the view and therefore outlives it.
    PersonData person(uri);
    expectSkippedPlugin();
    PersonDetailsView view;
    view.setPerson(&person);
    QCOMPARE(rows(view), expected);

    // Values are bold, captions are not.
    auto *form = qobject_cast<QFormLayout *>(fieldArea(view)->layout());
    QVERIFY(form);
    QCOMPARE(form->spacing(), 4);
    // Fonts are read from the widgets themselves, so the value has to be bold as a whole, whether
    // it is one label or several.
    for (int row = 0; row < form->rowCount(); ++row) {
        QCOMPARE(int(form->itemAt(row, QFormLayout::FieldRole)->widget()->font().weight()),
                 int(QFont::Bold));
        QVERIFY(!form->itemAt(row, QFormLayout::LabelRole)->widget()->font().bold());
    }
}

void PersonDetailsViewTest::header()
{
    PersonData person(alice);
    expectSkippedPlugin();
    PersonDetailsView view;
    view.setPerson(&person);
    QCOMPARE(nameShown(view), QStringLiteral("Alice"));
    // A 200 × 100 picture fits into 96 × 96 points undistorted, in the
    // pixels of the screen (the test runs at ratios 1 and 2).
    const QPixmap avatar = headerLabel(view, "avatarPixmapLabel")->pixmap(Qt::ReturnByValue);
    QCOMPARE(avatar.devicePixelRatio(), view.devicePixelRatioF());
    // The longer side decides: 200 becomes 96 and 100 becomes 48. At ratio 2 the pixmap therefore
    // has 192 × 96 pixels.
    QCOMPARE(avatar.size(), QSize(96, 48) * view.devicePixelRatioF());
    // The placeholder text has to go once there is a picture.
    QVERIFY(headerLabel(view, "avatarPixmapLabel")->text().isEmpty());

    // An empty name has to clear the one shown before. This person is declared after the view, so
    // it is destroyed first, while still shown; personDestroyedWhileShown() covers that case as
    // well.
    PersonData nameless(carol);
    view.setPerson(&nameless);
    QCOMPARE(nameShown(view), QString());
}

void PersonDetailsViewTest::rebuildsOnDataChanged()
{
    PersonData person(alice);
    expectSkippedPlugin();
    PersonDetailsView view;
    view.setPerson(&person);
    // QPointer lets the test see later when the replaced area is destroyed.
    QPointer<QWidget> first = fieldArea(view);

    m_source->setContactProperty(alice, QStringLiteral("name"), QStringLiteral("Alicia"));
    // Nothing waits here: the view has to be rebuilt by the time the property has been set.
    QCOMPARE(nameShown(view), QStringLiteral("Alicia"));
    QCOMPARE(rows(view).constFirst().second, QStringLiteral("Alicia"));
    QPointer<QWidget> second = fieldArea(view);
    QVERIFY(second != first);

    // An invalid value takes the nickname away, so Alice's four rows become three.
    m_source->setContactProperty(alice, QStringLiteral("nickname"), QVariant());
    QCOMPARE(rows(view).size(), 3);
    // The rows of earlier builds go once the event loop runs; only the last build stays.
    QTRY_VERIFY(first.isNull() && second.isNull());
    // Counting the layouts in the whole view shows that no rows of an earlier build are left
    // beside the current ones.
    QCOMPARE(view.findChildren<QFormLayout *>().size(), 1);
    QCOMPARE(rows(view).size(), 3);
}

void PersonDetailsViewTest::switchingPersons()
{
    PersonData first(alice);
    PersonData second(bob);
    expectSkippedPlugin();
    PersonDetailsView view;
    view.setPerson(&first);
    view.setPerson(&second);
    QCOMPARE(nameShown(view), QStringLiteral("Bob"));
    QWidget *area = fieldArea(view);

    // Alice is no longer shown, so her change must not rebuild anything: the area remains the same
    // widget. Bob's change below has to replace it.
    m_source->setContactProperty(alice, QStringLiteral("name"), QStringLiteral("Alicia"));
    QCOMPARE(fieldArea(view), area);
    QCOMPARE(nameShown(view), QStringLiteral("Bob"));

    m_source->setContactProperty(bob, QStringLiteral("name"), QStringLiteral("Robert"));
    QVERIFY(fieldArea(view) != area);
    QCOMPARE(nameShown(view), QStringLiteral("Robert"));

    // No person at all: an empty header and no rows.
    view.setPerson(nullptr);
    QVERIFY(rows(view).isEmpty());
    QCOMPARE(nameShown(view), QString());
    QCOMPARE(headerLabel(view, "avatarPixmapLabel")->text(), QStringLiteral("Avatar"));
}

void PersonDetailsViewTest::setPersonBySignature()
{
    expectSkippedPlugin();
    PersonDetailsView view;
    const QMetaObject *meta = view.metaObject();
    QCOMPARE(meta->className(), "Amity::PersonDetailsView");
    // The parameter is written without its namespace, though the class lives in one. Connections
    // and calls by name compare this text, so spelling the type differently in the declaration
    // would break them.
    const int slot = meta->indexOfSlot("setPerson(PersonData*)");
    QVERIFY(slot >= 0);
    QCOMPARE(meta->method(slot).access(), QMetaMethod::Public);
    // Also fixes the order of the slots: reload() has to be declared after setPerson().
    QVERIFY(meta->indexOfSlot("reload()") > slot);
    QVERIFY(QMetaType::type("PersonData*") != QMetaType::UnknownType);

    PersonData person(alice);
    using Amity::PersonData;
    // A queued call stores its argument until the event loop runs, which works only for a type
    // registered under exactly the name given in Q_ARG. Only the pointer is stored, so the person
    // has to live until the call is delivered; the check below runs the loop that delivers it.
    QVERIFY(QMetaObject::invokeMethod(&view, "setPerson", Qt::QueuedConnection,
                                      Q_ARG(PersonData *, &person)));
    QTRY_COMPARE(nameShown(view), QStringLiteral("Alice"));
}

void PersonDetailsViewTest::personDestroyedWhileShown()
{
    expectSkippedPlugin();
    PersonDetailsView view;
    auto *gone = new PersonData(alice);
    view.setPerson(gone);
    // Deleted while the view still shows it. The next setPerson() has to replace it without
    // touching the old object.
    delete gone;
    PersonData next(bob);
    view.setPerson(&next);
    QCOMPARE(nameShown(view), QStringLiteral("Bob"));
}

void PersonDetailsViewTest::builtInFactories_data()
{
    // An empty key stands for the e-mail factory; other keys are handed to CoreFieldsPlugin. An
    // empty "shown" means that the factory must return no widget.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("shown");

    QTest::newRow("name") << QStringLiteral("name") << alice << QStringLiteral("name") << 1
                          << QStringLiteral("Alice");
    QTest::newRow("empty name") << QStringLiteral("name") << carol << QStringLiteral("name") << 1
                                << QString();
    // "email" is left to the e-mail row, whatever the person holds.
    QTest::newRow("email key") << QStringLiteral("email") << bob << QStringLiteral("email") << 1
                               << QString();
    // Alice has no such property, which has to give the same result as an empty value: no widget.
    QTest::newRow("missing key") << QStringLiteral("phoneNumber") << alice
                                 << QStringLiteral("phoneNumber") << 1 << QString();
    QTest::newRow("e-mail row") << QString() << carol << QStringLiteral("E-mail") << 50
                                << QStringLiteral("c1@example.org|c2@example.org");
    QTest::newRow("e-mail row, no address")
        << QString() << bob << QStringLiteral("E-mail") << 50 << QString();
}

void PersonDetailsViewTest::builtInFactories()
{
    QFETCH(QString, key);
    QFETCH(QString, uri);
    QFETCH(QString, label);
    QFETCH(int, weight);
    QFETCH(QString, shown);

    std::unique_ptr<Amity::AbstractFieldWidgetFactory> factory;
    if (key.isEmpty()) {
        factory.reset(new EmailFieldsPlugin);
    } else {
        factory.reset(new CoreFieldsPlugin(key));
    }
    // Without a parent the factory belongs to the caller alone, here to the unique_ptr.
    QCOMPARE(factory->parent(), nullptr);
    // The label has no colon; the captions in the view show one after it, as in "name:" for
    // "name".
    QCOMPARE(factory->label(), label);
    QCOMPARE(factory->sortWeight(), weight);

    QWidget parent;
    const PersonData person(uri);
    QWidget *value = factory->createDetailsWidget(person, &parent);
    // With no widget returned there is nothing further to check, and the view leaves out such a
    // row.
    if (shown.isEmpty()) {
        QCOMPARE(value, nullptr);
        return;
    }
    QVERIFY(value);
    // The widget is a child of the parent passed in, which therefore deletes it.
    QCOMPARE(value->parentWidget(), &parent);
    QCOMPARE(valueText(value), shown);
    if (key.isEmpty()) {
        // The e-mail value is a widget with a layout of its own. Default margins would set it off
        // from the plain labels in the other rows.
        QCOMPARE(value->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    }
}

void PersonDetailsViewTest::markupShownAsText()
{
    // Values from a card that would restyle the view or load a local image
    // if taken for markup.
    const QString name =
        QStringLiteral("<h1 style=\"color:red\">Mal</h1><img src=\"/etc/logo.png\">");
    const QString email = QStringLiteral("<a href=\"file:///\">m</a>@example.org");
    const QString uri = QStringLiteral("fake://mallory");
    // Added to the source that init() has already installed, so the three usual contacts stay as
    // they are.
    m_source->insertContact(
        uri, {{QStringLiteral("name"), name}, {QStringLiteral("all-email"), QStringList{email}}});
    PersonData person(uri);
    expectSkippedPlugin();
    PersonDetailsView view;
    view.setPerson(&person);

    // The tags have to come back character for character, both here and in the rows.
    QCOMPARE(nameShown(view), name);
    QCOMPARE(rows(view),
             (Rows{{QStringLiteral("name:"), name},
                   {QStringLiteral("all-email:"), email},
                   {QStringLiteral("E-mail:"), email}}));
    // Every label of the header and of the built-in rows is plain text.
    const QList<QLabel *> labels = view.findChildren<QLabel *>();
    // Four labels in the header, three captions and three values make ten. The check keeps the
    // loop from passing because it found too few labels.
    QVERIFY(labels.size() >= 10);
    for (const QLabel *label : labels) {
        // By default a QLabel guesses from its text whether it is markup, so plain text has to be
        // set explicitly on every label.
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
    }
}

QTEST_MAIN(PersonDetailsViewTest)
#include "tst_persondetailsview.moc"
