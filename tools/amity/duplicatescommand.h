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
    // Merges every suggestion and reports the persons that resulted; each of
    // @p groups lists the person URIs that end up in one person.
    // Records the suggestions that --decline names as different people.
    static int declineSuggestions(const QCommandLineParser &parser, PersonsSession *session,
                                  const QList<Amity::Match> &matches);
    static int mergeSuggestions(const QCommandLineParser &parser, PersonsSession *session,
                                const QList<Amity::Match> &matches,
                                const QList<Amity::Match> &evidence,
                                const QVector<QStringList> &groups);
};

} // namespace AmityTool

#endif
