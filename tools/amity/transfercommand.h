#ifndef AMITY_TRANSFERCOMMAND_H
#define AMITY_TRANSFERCOMMAND_H

#include "command.h"
#include "movejournal.h"

namespace Amity
{
class BasePersonsDataSourceV2;
}

namespace AmityTool
{

/** "amity move URI --book NAME" and "amity copy URI --book NAME": a contact into another address
 * book. */
class TransferCommand : public Command
{
public:
    /** Whether the contact leaves its old book. */
    enum class Mode {
        Copy,
        Move,
    };
    explicit TransferCommand(Mode mode);

    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;

private:
    int copy(PersonsSession *session, Amity::BasePersonsDataSourceV2 *source, const QString &text,
             const QString &book) const;
    // Moves the card of @p move, whose text (with its UID) is @p text.
    int move(PersonsSession *session, Amity::BasePersonsDataSourceV2 *source,
             const MoveJournal::Move &move, const QString &text) const;
    // Moves @p uri, whose text is @p text and whose person is @p person,
    // between a folder book and a book on a CardDAV server: into @p target's @p book.
    int moveAcrossSources(PersonsSession *session, Amity::BasePersonsDataSourceV2 *target,
                          const QString &uri, const QString &text, const QString &book,
                          const QString &person) const;

    Mode m_mode;
};

} // namespace AmityTool

#endif
