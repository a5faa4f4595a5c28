#ifndef AMITY_COMMANDREGISTRY_H
#define AMITY_COMMANDREGISTRY_H

#include <QStringList>

#include <memory>
#include <vector>

namespace AmityTool
{

class Command;

/**
 * The table of sub-commands and the dispatcher of the command line:
 * "amity COMMAND [options] [arguments]", "amity --help", "amity help COMMAND".
 */
class CommandRegistry
{
public:
    CommandRegistry();
    ~CommandRegistry();

    /** Parses @p arguments (including the program name), runs the command, returns the exit code.
     */
    int execute(const QStringList &arguments) const;

    /** The overview of all commands, as printed by "amity --help". */
    QString overview() const;

private:
    const Command *find(const QString &name) const;
    int runCommand(const Command &command, const QStringList &arguments) const;

    CommandRegistry(const CommandRegistry &) = delete;
    CommandRegistry &operator=(const CommandRegistry &) = delete;

    std::vector<std::unique_ptr<Command>> m_commands;
};

} // namespace AmityTool

#endif
