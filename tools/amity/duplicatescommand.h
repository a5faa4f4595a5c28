#ifndef AMITY_DUPLICATESCOMMAND_H
#define AMITY_DUPLICATESCOMMAND_H

#include "command.h"

#include <QList>
#include <QStringList>
#include <QVector>

namespace Amity
{
class Match;
}

namespace AmityTool
{

/** What "--merge" did with each suggestion, as lines for its report. */
struct MergeReport
{
    struct Suggestion
    {
        int number = 0;
        QString text;
    };
    // Per group of the merge, the suggestions inside it.
    QVector<QVector<Suggestion>> suggestionsOfGroup;
    // The suggestions chosen but not merged: their persons would have joined
    // a group whose other persons they share no evidence with.
    QVector<Suggestion> leftApart;
    // With --all, the weak suggestions left out since something speaks
    // against them (Match::contradictions).
    QVector<Suggestion> contradicted;
};

/** "amity duplicates": the duplicate suggestions; with --merge their merge, with --decline a
 * decision. */
class DuplicatesCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;

private:
    // Records the suggestions that --decline names as different people.
    static int declineSuggestions(const QCommandLineParser &parser, PersonsSession *session,
                                  const QList<Amity::Match> &matches);
    // Which of @p matches each of @p groups takes: the strong ones, with
    // @p all the weak ones too.
    static MergeReport mergeReport(const QList<Amity::Match> &matches,
                                   const QVector<QStringList> &groups, bool all);
    // Merges @p matches into @p groups, with @p evidence between their
    // persons, and reports the persons that resulted, group by group. The
    // lists are taken by value and let go before the rows move.
    static int mergeSuggestions(const QCommandLineParser &parser, PersonsSession *session,
                                QList<Amity::Match> matches, QList<Amity::Match> evidence,
                                const QVector<QStringList> &groups, const MergeReport &report);
};

} // namespace AmityTool

#endif
