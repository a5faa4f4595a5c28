#include "cardfolders.h"

#include "addressbook.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace AmityBench
{

namespace
{

// Every fourth card is a second card of the human of a card before it, with
// its name and e-mail address, as a second address book holds it: the
// duplicate search has a quarter of the cards to report, and merging them
// makes a person of every fourth pair of cards.
int humanOfCard(int index)
{
    return index % 4 == 3 ? index - 3 : index;
}

QString nameOfCard(int index)
{
    return AddressBook::uniqueName(humanOfCard(index));
}

} // namespace

QByteArray CardFolders::card(int index)
{
    const QByteArray n = QByteArray::number(index);
    const QByteArray name = nameOfCard(index).toUtf8();
    const int space = name.indexOf(' ');
    const QByteArray given = name.left(space);
    const QByteArray family = name.mid(space + 1);
    // Every twentieth card has a birthday, for the birthday listings.
    const QByteArray birthday = index % 20 == 7 ? "BDAY:" + QByteArray::number(1950 + index % 50)
            + "-" + QByteArray::number(101 + index % 12).mid(1) + "-"
            + QByteArray::number(101 + index % 28).mid(1) + "\r\n"
                                                : QByteArray();
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-" + n + "\r\nFN:" + name + "\r\nN:" + family
        + ";" + given + ";;;\r\nEMAIL;TYPE=home:user" + QByteArray::number(humanOfCard(index))
        + "@example.org\r\nTEL;TYPE=cell:+46 8 " + QByteArray::number(1000000 + index) + "\r\n"
        + birthday + "END:VCARD\r\n";
}

QString CardFolders::cardFolder(const QString &dataHome)
{
    return dataHome + QLatin1String("/amity/vcards");
}

QString CardFolders::dataHome(int cardCount, int cardsPerFile)
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity-bench-folders/%1-cards-%2-per-file")
              .arg(cardCount)
              .arg(cardsPerFile);
    const QString folder = cardFolder(home);
    const QString complete = home + QLatin1String("/complete");
    if (QFile::exists(complete)) {
        return home;
    }
    // What is there now has no marker, so an earlier write may have stopped halfway; stale files
    // must not mix with the new ones.
    QDir(home).removeRecursively();
    if (!QDir().mkpath(folder) || !write(folder, cardCount, cardsPerFile)) {
        return QString();
    }
    QFile marker(complete);
    return marker.open(QIODevice::WriteOnly) ? home : QString();
}

bool CardFolders::write(const QString &folder, int cardCount, int cardsPerFile)
{
    // cardsPerFile must be positive or first never advances. Ten cards at four per file give files
    // starting at 0, 4 and 8, the last with two cards.
    for (int first = 0; first < cardCount; first += cardsPerFile) {
        QFile file(folder + QStringLiteral("/cards-%1.vcf").arg(first, 7, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        QByteArray text;
        for (int index = first; index < std::min(cardCount, first + cardsPerFile); ++index) {
            text += card(index);
        }
        if (file.write(text) != text.size()) {
            return false;
        }
    }
    return true;
}

} // namespace AmityBench
