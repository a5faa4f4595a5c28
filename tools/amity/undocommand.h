#ifndef AMITY_UNDOCOMMAND_H
#define AMITY_UNDOCOMMAND_H

#include "command.h"

namespace AmityTool
{

/**
 * "amity undo [ENTRY]", "amity undo --to DATE": reverses the newest change,
 * one named change (and, after asking, the later ones that depend on it), or
 * every change since a time.
 */
class UndoCommand : public Command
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
