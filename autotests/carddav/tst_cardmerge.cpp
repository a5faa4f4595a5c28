// The three-way merge of a card changed on both sides, without a server.
#include "cardmerge.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <QTest>

namespace
{

// The argument is pasted in before END:VCARD, so each of its lines must bring its own CRLF. Every
// card gets the UID u1, which makes base, local and remote versions of one contact.
QByteArray card(const QByteArray &lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\n" + lines + "END:VCARD\r\n";
}

// Takes only the first card of the text, so each fixture holds exactly one.
VCard parsed(const QByteArray &text)
{
    return VCardParser::parse(text).card(0);
}

// The card's properties other than VERSION and UID, as sorted "NAME:value" lines.
QStringList linesOf(const VCard &card)
{
    QStringList lines;
    for (const VCardProperty &property : card.properties()) {
        // The card() wrapper adds these two to every version, so listing them would only repeat
        // the same lines in each expectation.
        if (property.name() != QLatin1String("VERSION")
            && property.name() != QLatin1String("UID")) {
            lines.append(property.name() + u':' + property.value());
        }
    }
    // Sorting leaves the order in which the merge places properties out of the test, but a
    // property that appears twice still gives two lines and fails the comparison.
    lines.sort();
    return lines;
}

} // namespace

class CardMergeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void merge_data();
    void merge();
    void keepsLocalBytes();
    void sameContent_data();
    void sameContent();
};

void CardMergeTest::merge_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QByteArray>("remote");
    QTest::addColumn<QStringList>("expected");
    // Names of the properties changed on both sides, without values. The list is compared as it
    // stands, so a row that expected two names would also fix their order.
    QTest::addColumn<QStringList>("clashes");

    // One property of each kind the rows need: FN may occur once, EMAIL may repeat, and X-PET is
    // one the merge does not know.
    const QByteArray base = "FN:Ann\r\nEMAIL:ann@home.org\r\nX-PET:cat\r\n";
    QTest::newRow("only local changed")
        << card(base) << card("FN:Ann B\r\nEMAIL:ann@home.org\r\nX-PET:cat\r\n") << card(base)
        << QStringList{"EMAIL:ann@home.org", "FN:Ann B", "X-PET:cat"} << QStringList();
    QTest::newRow("only remote changed")
        << card(base) << card(base) << card("FN:Ann\r\nEMAIL:ann@work.org\r\nX-PET:cat\r\n")
        << QStringList{"EMAIL:ann@work.org", "FN:Ann", "X-PET:cat"} << QStringList();
    QTest::newRow("different properties")
        << card(base) << card(base + "TEL:123\r\n")
        << card("FN:Ann C\r\nEMAIL:ann@home.org\r\nX-PET:cat\r\n")
        << QStringList{"EMAIL:ann@home.org", "FN:Ann C", "TEL:123", "X-PET:cat"} << QStringList();
    QTest::newRow("same change on both sides")
        << card(base) << card(base + "TEL:123\r\n") << card(base + "TEL:123\r\n")
        << QStringList{"EMAIL:ann@home.org", "FN:Ann", "TEL:123", "X-PET:cat"} << QStringList();
    QTest::newRow("repeatable changed on both sides")
        << card(base) << card("FN:Ann\r\nEMAIL:laptop@home.org\r\nX-PET:cat\r\n")
        << card("FN:Ann\r\nEMAIL:phone@home.org\r\nX-PET:cat\r\n")
        << QStringList{"EMAIL:laptop@home.org", "EMAIL:phone@home.org", "FN:Ann", "X-PET:cat"}
        << QStringList{"EMAIL"};
    // Each value is judged on its own: TEL:1 is in all three, TEL:2 is gone because local removed
    // it, and TEL:3 comes in from remote. Both sides touched TEL, so it counts as a clash.
    QTest::newRow("repeatable: one side removes, other adds")
        << card(base + "TEL:1\r\nTEL:2\r\n") << card(base + "TEL:1\r\n")
        << card(base + "TEL:1\r\nTEL:2\r\nTEL:3\r\n")
        << QStringList{"EMAIL:ann@home.org", "FN:Ann", "TEL:1", "TEL:3", "X-PET:cat"}
        << QStringList{"TEL"};
    // Only one FN can stay, so the local value keeps the name and the remote one is saved under
    // X-AMITY-CONFLICT-FN instead of being dropped.
    QTest::newRow("single changed on both sides")
        << card(base) << card("FN:Ann Local\r\nEMAIL:ann@home.org\r\nX-PET:cat\r\n")
        << card("FN:Ann Remote\r\nEMAIL:ann@home.org\r\nX-PET:cat\r\n")
        << QStringList{"EMAIL:ann@home.org", "FN:Ann Local", "X-AMITY-CONFLICT-FN:Ann Remote",
                       "X-PET:cat"}
        << QStringList{"FN"};
    QTest::newRow("unknown property changed on both sides is repeatable")
        << card(base) << card("FN:Ann\r\nEMAIL:ann@home.org\r\nX-PET:dog\r\n")
        << card("FN:Ann\r\nEMAIL:ann@home.org\r\nX-PET:fish\r\n")
        << QStringList{"EMAIL:ann@home.org", "FN:Ann", "X-PET:dog", "X-PET:fish"}
        << QStringList{"X-PET"};
    // The remote card still has EMAIL just as the base had it, so local's removal wins, while the
    // remote's new NOTE is taken over.
    QTest::newRow("removed on one side, unchanged on the other")
        << card(base) << card("FN:Ann\r\nX-PET:cat\r\n") << card(base + "NOTE:hi\r\n")
        << QStringList{"FN:Ann", "NOTE:hi", "X-PET:cat"} << QStringList();
    // REV moves from 1 to 2 here and to 3 there. The local 2 stays, with neither a conflict
    // property nor an entry in the clashes.
    QTest::newRow("bookkeeping is no clash")
        << card(base + "REV:1\r\n") << card(base + "REV:2\r\nTEL:1\r\n")
        << card(base + "REV:3\r\nNOTE:x\r\n")
        << QStringList{"EMAIL:ann@home.org", "FN:Ann", "NOTE:x", "REV:2", "TEL:1", "X-PET:cat"}
        << QStringList();
    // With nothing to compare against, the equal FN lines become one and the two TEL values are
    // both kept, reported as a clash.
    QTest::newRow("no common version")
        << QByteArray() << card("FN:Ann\r\nTEL:1\r\n") << card("FN:Ann\r\nTEL:2\r\n")
        << QStringList{"FN:Ann", "TEL:1", "TEL:2"} << QStringList{"TEL"};
}

void CardMergeTest::merge()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, remote);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, clashes);
    const CardMerge::Result result =
        CardMerge::merge(base.isEmpty() ? VCard() : parsed(base), parsed(local), parsed(remote));
    QCOMPARE(linesOf(result.card), expected);
    QCOMPARE(result.clashes, clashes);
    // What the merge gives is a card that parses back to itself.
    QCOMPARE(linesOf(parsed(VCardWriter::write(result.card))), expected);
}

void CardMergeTest::keepsLocalBytes()
{
    // A server that sorts properties and uses LF: its unchanged lines are no change,
    // and the local card's own lines keep their bytes.
    const QByteArray local = card("FN:Ann\r\nNOTE:folded  \r\n  note\r\nTEL:1\r\n");
    const QByteArray remote = "BEGIN:VCARD\nFN:Ann\nNOTE:folded   note\nTEL:1\nTEL:2\nUID:u1\n"
                              "VERSION:3.0\nEND:VCARD\n";
    const QByteArray base = card("FN:Ann\r\nNOTE:folded   note\r\nTEL:1\r\n");
    const CardMerge::Result result = CardMerge::merge(parsed(base), parsed(local), parsed(remote));
    const QByteArray text = VCardWriter::write(result.card);
    // The fold is found only if the local line was written back as it came, not taken from the
    // remote or folded anew.
    QVERIFY2(text.contains("NOTE:folded  \r\n  note\r\n"), text.constData());
    QVERIFY2(text.contains("TEL:2\r\n"), text.constData());
    // The line taken from the LF card must end like the rest of the local card, so a copy with its
    // bare LF would fail here.
    QVERIFY(!text.contains("\nTEL:2\n"));
}

void CardMergeTest::sameContent_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");
    // Three differences that carry no content: the order of lines, TYPE given as one list or as
    // two parameters in another letter case, and a fold that splits "Ann" into "A" and "nn".
    QTest::newRow("reordered, LF, refolded")
        << card("FN:Ann\r\nTEL;TYPE=HOME,VOICE:1\r\n")
        << QByteArray("BEGIN:VCARD\nTEL;TYPE=voice;TYPE=home:1\nFN:A\n nn\nUID:u1\nVERSION:3.0\n"
                      "END:VCARD\n")
        << true;
    QTest::newRow("a value differs") << card("FN:Ann\r\n") << card("FN:Anna\r\n") << false;
    QTest::newRow("a property more") << card("FN:Ann\r\n") << card("FN:Ann\r\nTEL:1\r\n") << false;
    // Text that is no complete card must compare as different, so that it can't pass for an
    // unchanged copy.
    QTest::newRow("broken text") << QByteArray("BEGIN:VCARD\r\nnonsense") << card("FN:Ann\r\n")
                                 << false;
}

void CardMergeTest::sameContent()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    QCOMPARE(CardMerge::sameContent(a, b), same);
}

QTEST_GUILESS_MAIN(CardMergeTest)

#include "tst_cardmerge.moc"
