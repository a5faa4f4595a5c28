#ifndef AMITY_CARDFOLDERS_H
#define AMITY_CARDFOLDERS_H

#include <QByteArray>
#include <QString>

namespace AmityBench
{

// Generated vCard folders, as a user's address books lie on the disk: the
// same cards either in files of many cards or one card per file (the layout
// that synchronisation programs write). The same arguments always give the
// same bytes, so every run measures the same data.
class CardFolders
{
public:
    // The data home (a folder to give a process as XDG_DATA_HOME) whose
    // vCard folder holds cardCount cards, cardsPerFile in each file, a
    // quarter of them with the name and e-mail address of another card. Made under the current
    // process's generic data location on the first call and kept for later
    // ones; empty when it cannot be written.
    static QString dataHome(int cardCount, int cardsPerFile);
    // The vCard folder inside a data home.
    static QString cardFolder(const QString &dataHome);

    // The text of card number index.
    static QByteArray card(int index);

private:
    static bool write(const QString &folder, int cardCount, int cardsPerFile);
};

} // namespace AmityBench

#endif
