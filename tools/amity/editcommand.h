#ifndef AMITY_EDITCOMMAND_H
#define AMITY_EDITCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity edit URI": changes a contact by options, or as a vCard in the editor. */
class EditCommand : public Command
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
