#ifndef AMITY_TRANSFERCOMMAND_H
#define AMITY_TRANSFERCOMMAND_H

#include "command.h"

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
    Mode m_mode;
};

} // namespace AmityTool

#endif
