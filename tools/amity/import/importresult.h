#ifndef AMITY_IMPORTRESULT_H
#define AMITY_IMPORTRESULT_H

#include "vcard.h"

#include <QString>
#include <QVector>

/**
 * What reading one export gave: a vCard 4.0 card for every record that could
 * be read, one problem for every record that could not, and an error when the
 * file as a whole could not be read (then there are no cards).
 *
 * Nothing of a record that is reported as a problem is in the cards: a record
 * is taken whole or not at all.
 */
class ImportResult
{
public:
    struct Card
    {
        VCard card;
        /** The 1-based line the record started on. */
        int line = 0;
    };
    struct Problem
    {
        /** The 1-based line the record started on, 0 for the file as a whole. */
        int line = 0;
        QString message;
    };

    QVector<Card> cards;
    QVector<Problem> problems;
    /** Set when nothing of the file could be read, and why. */
    QString error;
    /** The format the file was read as ("vcard", "google-csv", "outlook-csv", "ldif"). */
    QString format;
    /** The text encoding the file was read in. */
    QString encoding;

    void addProblem(int line, const QString &message)
    {
        problems.append({line, message});
    }
};

#endif
