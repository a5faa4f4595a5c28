#ifndef AMITY_BIRTHDAYSCOMMAND_H
#define AMITY_BIRTHDAYSCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity birthdays": the persons with a birthday, the next one first. */
class BirthdaysCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    bool runFromIndex(const QCommandLineParser &parser, int *exitCode) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;
};

} // namespace AmityTool

#endif
