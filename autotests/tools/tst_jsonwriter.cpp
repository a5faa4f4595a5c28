// The tool's JSON writer against QJsonDocument: the same values must give the
// very same bytes, since scripts read the output of both.

#include "jsonwriter.h"
#include "terminaltext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using AmityTool::JsonWriter;
using AmityTool::TerminalText;

namespace
{

void write(JsonWriter &writer, const QJsonValue &value, QByteArray *parts);

// With @p parts, takes what was written after every value, as a command that
// writes a long document out in parts does.
void writeObject(JsonWriter &writer, const QJsonObject &object, QByteArray *parts = nullptr)
{
    writer.beginObject();
    // QJsonObject iterates its keys in ascending order, as the writer expects them.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        writer.key(key.constData());
        write(writer, it.value(), parts);
    }
    writer.endObject();
    if (parts) {
        *parts += writer.takeWritten();
    }
}

void write(JsonWriter &writer, const QJsonValue &value, QByteArray *parts)
{
    switch (value.type()) {
    case QJsonValue::Object:
        writeObject(writer, value.toObject(), parts);
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        bool allStrings = !array.isEmpty();
        for (const QJsonValue &element : array) {
            allStrings = allStrings && element.isString();
        }
        if (allStrings) {
            writer.value(QVariant(array.toVariantList()).toStringList());
            break;
        }
        writer.beginArray();
        for (const QJsonValue &element : array) {
            write(writer, element, parts);
        }
        writer.endArray();
        break;
    }
    case QJsonValue::String:
        writer.value(value.toString());
        break;
    default:
        writer.value(qint64(value.toDouble()));
        break;
    }
}

// Writes @p value with every element of its arrays of objects and arrays
// written by a continuation of its own, its text appended to @p text in order:
// as a command that writes the elements of a long array on several threads.
void writeContinued(JsonWriter &writer, const QJsonValue &value, QByteArray *text)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        writer.beginObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QByteArray key = it.key().toUtf8();
            writer.key(key.constData());
            writeContinued(writer, it.value(), text);
        }
        writer.endObject();
        return;
    }
    const QJsonArray array = value.toArray();
    bool nested = false;
    for (const QJsonValue &element : array) {
        nested = nested || element.isObject() || element.isArray();
    }
    if (!nested) {
        write(writer, value, nullptr);
        return;
    }
    writer.beginArray();
    *text += writer.takeWritten();
    for (int i = 0; i < array.size(); ++i) {
        JsonWriter part = writer.continuation(i > 0);
        writeContinued(part, array.at(i), text);
        *text += part.takeWritten();
    }
    writer.resumeAfter(writer.continuation(true));
    writer.endArray();
}

QJsonObject person(const QString &name, const QStringList &emails, const QJsonArray &contacts)
{
    QJsonObject object;
    object.insert(QStringLiteral("uri"), QString(QStringLiteral("vcard:/a.vcf#") + name));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("emails"), QJsonArray::fromStringList(emails));
    object.insert(QStringLiteral("contacts"), contacts);
    return object;
}

} // namespace

class JsonWriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameBytesAsQJsonDocument_data()
    {
        QTest::addColumn<QJsonObject>("document");

        const QString controls =
            QStringLiteral("tab\there, line\nbreak, \r\b\f, \x01\x1f and \x7f");
        const QString quotes = QStringLiteral("say \"hi\" \\ back/slash");
        const QString unicode = QStringLiteral("Zoë Ünal 東京 ") + QString::fromUcs4(U"\U0001F600");
        QString loneSurrogates = QStringLiteral("high ");
        loneSurrogates += QChar(0xd83d);
        loneSurrogates += QStringLiteral(" low ");
        loneSurrogates += QChar(0xde00);
        loneSurrogates += QChar(0xd800);

        QTest::newRow("empty object") << QJsonObject();
        QTest::newRow("counts") << QJsonObject{{"contactCount", 3}, {"personCount", 0}};
        QTest::newRow("empty arrays")
            << QJsonObject{{"persons", QJsonArray{person(QString(), {}, {})}}, {"personCount", 1}};
        QJsonArray contacts{QJsonObject{{"name", quotes}, {"uri", "u1"}},
                            QJsonObject{{"name", unicode}, {"uri", "u2"}}};
        QTest::newRow("nested persons")
            << QJsonObject{{"persons",
                            QJsonArray{person(controls, {quotes, unicode}, contacts),
                                       person(loneSurrogates, {QString()}, {})}},
                           {"contactCount", 2}};
    }

    void sameBytesAsQJsonDocument()
    {
        QFETCH(QJsonObject, document);
        JsonWriter writer;
        writeObject(writer, document);
        // Except that the writer also escapes DEL (see validJsonForEveryCharacter()).
        const QByteArray expected =
            QJsonDocument(document).toJson(QJsonDocument::Indented).replace("\x7f", "\\u007f");
        QCOMPARE(writer.finish(), expected);

        JsonWriter parted;
        QByteArray parts;
        writeObject(parted, document, &parts);
        QCOMPARE(parts + parted.finish(), expected);

        JsonWriter continued;
        QByteArray text;
        writeContinued(continued, document, &text);
        QCOMPARE(text + continued.finish(), expected);
    }

    // Every string is valid JSON that reads back as it was, and the command's
    // terminal filter finds nothing to escape in it (it would turn controls
    // into "\xNN" inside the strings). Bidirectional controls are escaped too.
    void validJsonForEveryCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QString everyUnit;
        for (uint unit = 1; unit < 0x10000; ++unit) {
            if (!QChar::isSurrogate(unit)) {
                everyUnit += QChar(unit);
            }
        }
        QTest::newRow("every BMP character") << everyUnit;
        QTest::newRow("DEL") << QStringLiteral("Ann\x7f");
        QTest::newRow("C1 controls") << (QStringLiteral("B") + QChar(0x80) + QChar(0x85)
                                         + QChar(0x9b) + QChar(0x9f) + QChar(0xa0));
        QTest::newRow("bidi override")
            << (QStringLiteral("evil") + QChar(0x202e) + QStringLiteral("fdp.exe"));
        QTest::newRow("bidi isolates") << (QChar(0x2066) + QStringLiteral("x") + QChar(0x2069));
    }

    void validJsonForEveryCharacter()
    {
        QFETCH(QString, text);
        JsonWriter writer;
        writeObject(writer, QJsonObject{{"name", text}});
        const QByteArray written = writer.finish();
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(written, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(parsed.object().value(QLatin1String("name")).toString(), text);
        QCOMPARE(TerminalText::printableLinesUtf8(written), written);

        // QJsonDocument's text, as the other commands write it, escaped alike.
        const QByteArray document = JsonWriter::withControlsEscaped(
            QJsonDocument(QJsonObject{{"name", text}}).toJson(QJsonDocument::Indented));
        QCOMPARE(QJsonDocument::fromJson(document).object().value(QLatin1String("name")).toString(),
                 text);
        QCOMPARE(TerminalText::printableLinesUtf8(document), document);
        QCOMPARE(document, written);
    }

    void bidiControlsEscapedForTheTerminal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("override") << (QStringLiteral("a") + QChar(0x202e) + QStringLiteral("b"))
                                  << QStringLiteral("a\\u202eb");
        QTest::newRow("every one")
            << (QString(QChar(0x202a)) + QChar(0x202b) + QChar(0x202c) + QChar(0x202d)
                + QChar(0x2066) + QChar(0x2067) + QChar(0x2068) + QChar(0x2069))
            << QStringLiteral("\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069");
        // Their neighbours in the same UTF-8 lead bytes stay as they are.
        QTest::newRow("neighbours") << (QString(QChar(0x2029)) + QChar(0x202f) + QChar(0x2065)
                                        + QChar(0x206a) + QChar(0x2014))
                                    << (QString(QChar(0x2029)) + QChar(0x202f) + QChar(0x2065)
                                        + QChar(0x206a) + QChar(0x2014));
    }

    void bidiControlsEscapedForTheTerminal()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TerminalText::printable(text), shown);
        QCOMPARE(TerminalText::printableLines(text), shown);
        QCOMPARE(TerminalText::printableLinesUtf8(text.toUtf8()), shown.toUtf8());
    }

    // The command escapes the writer's UTF-8 bytes for the terminal as they
    // are: the same bytes as escaping the text as a QString and encoding it.
    void escapedAsText_data()
    {
        QTest::addColumn<QString>("text");

        QTest::newRow("nothing to escape") << QStringLiteral("{\n    \"a\": \"Zoë 東京\"\n}\n");
        QTest::newRow("C0, DEL and the kept line breaks and tabs")
            << QStringLiteral("a\x01b\x1b[2Jc\rd\te\nf\x7fg\x1f");
        QTest::newRow("C1 controls next to their neighbours")
            << (QStringLiteral("x") + QChar(0x80) + QChar(0x85) + QChar(0x9f) + QChar(0xa0)
                + QChar(0xc2) + QChar(0x7f) + QStringLiteral("y"));
        QTest::newRow("controls at both ends")
            << (QChar(0x9b) + QStringLiteral("middle") + QChar(0x07));
        QTest::newRow("bidi controls among other three-byte characters")
            << (QChar(0x202e) + QStringLiteral("x") + QChar(0x2028) + QChar(0x2069)
                + QChar(0x20ac));
        QTest::newRow("four-byte characters")
            << (QString::fromUcs4(U"\U0001F600") + QChar(0x1b) + QString::fromUcs4(U"\U0001F600"));
    }

    void escapedAsText()
    {
        QFETCH(QString, text);
        QCOMPARE(TerminalText::printableLinesUtf8(text.toUtf8()),
                 TerminalText::printableLines(text).toUtf8());
    }
};

QTEST_GUILESS_MAIN(JsonWriterTest)
#include "tst_jsonwriter.moc"
