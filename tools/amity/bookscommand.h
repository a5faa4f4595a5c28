#ifndef AMITY_BOOKSCOMMAND_H
#define AMITY_BOOKSCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity books": the address books with their numbers of cards. */
class BooksCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;
};

} // namespace AmityTool

#endif
