/*
 * Asks yes/no questions on standard error, which keeps standard output free for the command's own
 * output, and reads one line of answer from standard input. Both ask functions share readAnswer()
 * and isYes() and differ in what an empty line means. confirmLargeChange() builds on askYes() and
 * turns a refusal into an error text.
 */
#include "confirmation.h"

#include "command.h"
#include "terminaltext.h"

#include <amity/history.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace AmityTool
{

bool isYes(const QString &answer)
{
    const QString typed = answer.trimmed().toLower();
    const QString yes = translateWithContext("@info:shell the first letter of yes", "y");
    // Only the beginning counts, so "Yes" and "yep" both pass. An empty translation is ruled out
    // first, because every string starts with an empty one.
    return typed.startsWith(QLatin1Char('y')) || (!yes.isEmpty() && typed.startsWith(yes));
}

namespace
{
// Writes @p prompt to standard error and reads one line of answer; false at
// the end of input.
bool readAnswer(const QString &prompt, QString *answer)
{
    std::fprintf(stderr, "%s ", prompt.toUtf8().constData());
    std::fflush(stderr);
    std::string line;
    // At the end of input there is no answer at all, so even a question with yes as its default
    // comes out as no.
    if (!std::getline(std::cin, line)) {
        return false;
    }
    *answer = QString::fromStdString(line).trimmed();
    return true;
}
} // namespace

bool askYes(const QString &question)
{
    if (!TerminalText::canAsk()) {
        return false;
    }
    // "[y/N]": no unless the answer begins with the language's yes.
    QString answer;
    return readAnswer(translateWithContext("@info:shell yes/no question, no by default", "%1 [y/N]",
                                           question),
                      &answer)
        && isYes(answer);
}

bool askYesByDefault(const QString &question)
{
    // "[Y/n]": yes unless the answer says something else.
    QString answer;
    // The answer is already trimmed, so a line of spaces counts as empty.
    return readAnswer(translateWithContext("@info:shell yes/no question, yes by default",
                                           "%1 [Y/n]", question),
                      &answer)
        && (answer.isEmpty() || isYes(answer));
}

bool confirmLargeChange(int changed, int total, bool confirmed, const QString &what, QString *error)
{
    if (confirmed || !Amity::History::isLargeChange(changed, total)) {
        return true;
    }
    const QString extent = translate("%1 would change %2 of the %3 persons", what, changed, total);
    // Tested here although askYes() tests it too: its false alone would not tell a missing
    // terminal from a no.
    if (!TerminalText::canAsk()) {
        *error = translate("%1; give --yes to go ahead", extent);
        return false;
    }
    if (askYes(translate("%1 (it can be undone with \"amity undo\"). Go ahead?", extent))) {
        return true;
    }
    *error = translate("nothing was changed");
    return false;
}

} // namespace AmityTool
